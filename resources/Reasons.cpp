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

}  // namespace

std::string ReasonIdText(Language language, ReasonId id, std::string_view words) {
  for (const ReasonEntry& entry : kReasons) {
    if (entry.id == id) return Composed(InLanguage(language, entry), words);
  }
  return {};
}

std::string ReasonText(Language language, std::string_view english) {
  if (language == Language::kEnglish) return std::string(english);
  for (const ReasonEntry& entry : kReasons) {
    if (entry.english == english && entry.english.find(kWords) == std::string_view::npos) {
      return std::string(InLanguage(language, entry));
    }
  }
  for (const ReasonEntry& entry : kReasons) {
    std::string_view words;
    if (WordsOf(entry.english, english, words)) return Composed(InLanguage(language, entry), words);
  }
  return std::string(english);
}

}  // namespace mendora
