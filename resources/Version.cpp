/*
 * Answers a lookup by scanning a small compiled-in table for an exact, case-sensitive match of the
 * name and returning an owned copy.
 */
#include "resources/Version.h"

#include <utility>

#include "resources/Messages.h"

namespace mendora {

std::string QueryVersionString(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kValues[] = {
      {"LegalCopyright", kLegalCopyright},
      {"ProductVersion", kProductVersion},
  };
  for (const auto& [key, value] : kValues) {
    if (key == name) return std::string(value);
  }
  return {};
}

}  // namespace mendora
