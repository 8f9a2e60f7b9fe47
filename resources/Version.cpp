#include "resources/Version.h"

#include <utility>

#include "resources/Messages.h"

namespace mendora {

std::string QueryVersionString(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kValues[] = {
      {"CompanyName", kCompanyName},       {"FileDescription", kProductTitle},
      {"FileVersion", kProductVersion},       {"InternalName", "mendora"},
      {"LegalCopyright", kLegalCopyright}, {"OriginalFilename", "mendora"},
      {"ProductName", kProductTitle},      {"ProductVersion", kProductVersion},
  };
  for (const auto& [key, value] : kValues) {
    if (key == name) return std::string(value);
  }
  return {};
}

}  // namespace mendora
