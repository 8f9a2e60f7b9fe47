#include "resources/Reasons.h"

namespace mendora {
namespace {

constexpr std::string_view kWords = "%s";

[[nodiscard]] std::string_view InLanguage(Language language, const ReasonEntry& entry) {
  return language == Language::kJapanese ? entry.japanese : entry.english;
}

// `format` with its "%s" (if any) replaced by `words`.
[[nodiscard]] std::string Composed(std::string_view format, std::string_view words) {
  const std::size_t at = format.find(kWords);
  if (at == std::string_view::npos) return std::string(format);
  std::string text(format.substr(0, at));
  text += words;
  text += format.substr(at + kWords.size());
  return text;
}

// The words `english` gives for the "%s" of `format`, when it is `format`
// completed by them.
[[nodiscard]] bool WordsOf(std::string_view format, std::string_view english,
                           std::string_view& words) {
  const std::size_t at = format.find(kWords);
  if (at == std::string_view::npos) return false;
  const std::string_view before = format.substr(0, at);
  const std::string_view after = format.substr(at + kWords.size());
  if (english.size() < before.size() + after.size() || !english.starts_with(before) ||
      !english.ends_with(after)) {
    return false;
  }
  words = english.substr(before.size(), english.size() - before.size() - after.size());
  return true;
}

// The entry whose English `english` is (exactly, else completed by the
// `words` of its "%s"); null for none.
[[nodiscard]] const ReasonEntry* FindReason(std::string_view english, std::string_view& words) {
  for (const ReasonEntry& entry : kReasons) {
    if (entry.english == english && entry.english.find(kWords) == std::string_view::npos) {
      words = {};
      return &entry;
    }
  }
  for (const ReasonEntry& entry : kReasons) {
    if (WordsOf(entry.english, english, words)) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string ReasonIdText(Language language, ReasonId id, std::string_view words) {
  for (const ReasonEntry& entry : kReasons) {
    if (entry.id == id) return Composed(InLanguage(language, entry), words);
  }
  return {};
}

std::string ReasonText(Language language, std::string_view english) {
  if (language == Language::kEnglish) return std::string(english);
  std::string_view words;
  const ReasonEntry* entry = FindReason(english, words);
  return entry == nullptr ? std::string(english) : Composed(InLanguage(language, *entry), words);
}

bool IsReason(std::string_view english) {
  std::string_view words;
  return FindReason(english, words) != nullptr;
}

}  // namespace mendora
