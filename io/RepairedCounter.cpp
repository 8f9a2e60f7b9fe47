#include "io/RepairedCounter.h"

#include <vector>

namespace mendora {
namespace {

// Ten digits hold 4294967295, the largest value of the 32-bit counter.
constexpr std::size_t kMaxCounterDigits = 10;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

[[nodiscard]] std::string_view Trim(std::string_view s) noexcept {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One line of the file: [start, contentEnd) is its text, [contentEnd, end)
// its line end ("\n", "\r\n" or nothing on an unterminated last line).
struct Line {
  std::size_t start;
  std::size_t contentEnd;
  std::size_t end;
};

[[nodiscard]] std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::size_t contentEnd = newline == std::string_view::npos ? text.size() : newline;
    if (contentEnd > start && text[contentEnd - 1] == '\r') --contentEnd;
    lines.push_back({start, contentEnd, end});
    start = end;
  }
  return lines;
}

[[nodiscard]] std::optional<std::uint32_t> ParseCounter(std::string_view value) {
  if (value.empty() || value.size() > kMaxCounterDigits) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

// Where the key's value lies in the text: [start, end), blanks around it
// excluded.
struct ValuePlace {
  std::size_t start;
  std::size_t end;
};

}  // namespace

std::optional<std::string> AddToCounterText(std::string_view text, std::uint32_t n) {
  if (n == 0) return std::nullopt;
  const std::vector<Line> lines = SplitLines(text);
  std::optional<std::size_t> header;  // the first [StatisticsInformation] line
  std::size_t lastInSection = 0;      // its last non-blank line
  std::string_view lineEnd = "\n";    // as the header line ends
  std::optional<ValuePlace> value;
  int keysFound = 0;
  bool inSection = false;
  bool inFirstSection = false;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    std::string_view content = text.substr(line.start, line.contentEnd - line.start);
    if (i == 0 && content.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
      content.remove_prefix(kUtf8ByteOrderMark.size());
    }
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty()) continue;
    if (trimmed.front() == '[') {
      inSection = trimmed.size() >= 2 && trimmed.back() == ']' &&
                  Trim(trimmed.substr(1, trimmed.size() - 2)) == kCounterSection;
      inFirstSection = inSection && !header;
      if (inFirstSection) {
        header = i;
        lastInSection = i;
        if (line.end > line.contentEnd) {
          lineEnd = text.substr(line.contentEnd, line.end - line.contentEnd);
        }
      }
      continue;
    }
    if (!inSection) continue;
    // The key, when absent, goes after the last line of the first section of
    // that name; a later section of the same name does not move it.
    if (inFirstSection) lastInSection = i;
    if (trimmed.front() == ';' || trimmed.front() == '#') continue;
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos || Trim(content.substr(0, equals)) != kCounterKey) {
      continue;
    }
    ++keysFound;
    const std::string_view number = Trim(content.substr(equals + 1));
    const auto valueStart = static_cast<std::size_t>(number.data() - text.data());
    value = ValuePlace{valueStart, valueStart + number.size()};
  }

  if (!header || keysFound > 1) return std::nullopt;  // no section, or an ambiguous key
  std::string updated(text);
  if (value) {
    const std::optional<std::uint32_t> current =
        ParseCounter(text.substr(value->start, value->end - value->start));
    if (!current) return std::nullopt;
    // Unsigned 32-bit arithmetic wraps past 4294967295 to 0.
    const std::uint32_t sum = *current + n;
    updated.replace(value->start, value->end - value->start, std::to_string(sum));
    return updated;
  }
  const Line& after = lines[lastInSection];
  std::string insertion;
  if (after.end == after.contentEnd) insertion += lineEnd;  // unterminated last line
  insertion += std::string(kCounterKey) + "=" + std::to_string(n) + std::string(lineEnd);
  updated.insert(after.end, insertion);
  return updated;
}

}  // namespace mendora
