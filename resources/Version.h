#pragma once
// The program's version block, compiled in. Captions and the About box read
// it through QueryVersionString.

#include <string>
#include <string_view>

#include "resources/ProjectVersion.h"  // kProductVersion, kLegalCopyright, from CMake

namespace mendora {

// One value of the version block by name ("ProductVersion",
// "LegalCopyright"); empty for any other name.
[[nodiscard]] std::string QueryVersionString(std::string_view name);

}  // namespace mendora
