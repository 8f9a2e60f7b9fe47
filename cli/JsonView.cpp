#include "cli/JsonView.h"

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/TerminalView.h"
#include "io/PathRules.h"
#include "io/StandardStreams.h"

namespace mendora {
namespace {

using Json = nlohmann::ordered_json;

void PrintObject(std::FILE* out, const Json& object) {
  // Every string is valid UTF-8 by now (UnicodeText); should one not be,
  // it becomes U+FFFD rather than an exception.
  const std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  WriteText(out, line);
}

[[nodiscard]] Json OrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

// The bytes of a name as ASCII that gives them back: printable ASCII but '%'
// as it is, every other byte as %XX (upper-case hexadecimal), as URLs escape
// bytes (Python's urllib.parse.unquote_to_bytes reads it).
[[nodiscard]] std::string PercentEscaped(std::string_view bytes) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '%') {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[b >> 4];
      escaped += kHex[b & 0x0F];
    }
  }
  return escaped;
}

// Puts `path` into `object` as `field`: its text (UnicodeText: what is not
// Unicode replaced by U+FFFD, as in the lines for people), and only when
// that lost something, `field`_bytes with the name's bytes percent-escaped
// (on Windows, its UTF-16 as the UTF-8-like bytes NativeToUtf8 gives, an
// unpaired surrogate as the three bytes it would take). Two different names
// never give the same pair. An empty path is null, without bytes.
void PutPath(Json& object, const std::string& field, const std::filesystem::path& path) {
  const NativeView native = path.native();
  if (native.empty()) {
    object[field] = nullptr;
    return;
  }
  object[field] = UnicodeText(native);
  if (!IsUnicode(native)) object[field + "_bytes"] = PercentEscaped(NativeToUtf8(native));
}

}  // namespace

std::string_view FindingWord(FindingKind kind) noexcept {
  switch (kind) {
    case FindingKind::kPastEnd: return "past-end";
    case FindingKind::kPreviewUndecodable: return "preview-undecodable";
    case FindingKind::kThumbnailUndecodable: return "thumbnail-undecodable";
    case FindingKind::kPreviewStructure: return "preview-structure";
    case FindingKind::kThumbnailStructure: return "thumbnail-structure";
  }
  return "unknown";
}

void JsonView::ClearProgress() {
  if (progress_ != nullptr) progress_->Clear();
}

void JsonView::BatchStarted(const BatchStart& start) {
  if (progress_ != nullptr) progress_->Start(start.files.size(), start.totalBytes);
}

void JsonView::FolderNoted(const FolderNote& note) {
  ClearProgress();
  Json object{{"type", "note"},
              {"kind", note.kind == NoteKind::kNoRawFiles ? "no-raw-files" : "unreadable-folder"}};
  PutPath(object, "path", note.folder);
  object["message"] = static_cast<int>(note.message);
  object["text"] = note.text;
  object["reason"] = OrNull(note.reason);
  PrintObject(out_, object);
}

void JsonView::FileStarted(std::size_t index, const std::filesystem::path&, std::uint64_t) {
  if (progress_ != nullptr) progress_->FileStarted(index);
}

void JsonView::FileEnded(const FileReport& report) {
  ClearProgress();
  ++files_;
  Json object{{"type", "file"}, {"index", report.index}};
  PutPath(object, "path", report.path);
  object["outcome"] = OutcomeWord(report.outcome);
  object["message"] = static_cast<int>(report.message);
  object["text"] = report.text;
  object["logged_code"] = report.loggedCode == 0 ? Json() : Json(LoggedCodeText(report.loggedCode));
  object["reason"] = OrNull(report.reason);
  PutPath(object, "output", report.output);
  object["bytes"] = report.bytes;
  object["seconds"] = report.seconds;
  if (check_) {
    Json findings = Json::array();
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
      findings.push_back({{"kind", FindingWord(report.findings[i].kind)},
                          {"where", OrNull(report.findings[i].where)},
                          {"text", i < report.findingTexts.size() ? report.findingTexts[i] : ""}});
    }
    object["findings"] = std::move(findings);
  }
  PrintObject(out_, object);
  if (progress_ != nullptr) progress_->FileEnded(report.bytes);
}

void JsonView::RunLogFailed(const std::string& text) {
  PrintObject(out_, Json{{"type", "error"},
                         {"message", static_cast<int>(MessageId::kDriveError)},
                         {"text", text}});
}

void JsonView::BatchFailed(const std::string& text) {
  ClearProgress();
  PrintObject(out_, Json{{"type", "error"}, {"message", nullptr}, {"text", text}});
  PrintError(out_, err_, text);
}

void JsonView::BatchEnded(const BatchEnd& end) {
  ClearProgress();
  const BatchOutcome& outcome = end.outcome;
  Json object{{"type", "summary"},
              {"mode", outcome.checkOnly ? "check" : "repair"},
              {"files", files_}};
  if (outcome.checkOnly) {
    object["sound"] = outcome.check.sound;
    object["needs_repair"] = outcome.check.needsRepair;
    object["damaged"] = outcome.check.damaged;
    object["cannot_open"] = outcome.check.cannotOpen;
    object["not_raw"] = outcome.check.notRaw;
  } else {
    object["recovered"] = outcome.tally.recovered;
    object["unrecoverable"] = outcome.tally.unrecoverable;
    object["uncorrupted"] = outcome.tally.uncorrupted;
  }
  object["unreadable_folders"] = outcome.unreadableFolders;
  // "stopped": the batch did not reach its end; "stopped_by" says why.
  const char* stoppedBy = outcome.runLogFailed || outcome.endedByDriveFailure ? "drive"
                          : outcome.platformFailure                         ? "failure"
                          : outcome.stopRequested                           ? "request"
                                                                            : nullptr;
  object["stopped"] = stoppedBy != nullptr;
  object["stopped_by"] = stoppedBy != nullptr ? Json(stoppedBy) : Json();
  object["message"] = static_cast<int>(end.completion);
  object["text"] = end.completionText;
  object["exit_status"] = ExitStatus(outcome);
  PrintObject(out_, object);
}

}  // namespace mendora
