/*
 * Judges from the locale variables whether the user reads Japanese.
 */
#include <cstdlib>
#include <string_view>

#include "io/UserLanguage.h"

namespace mendora {

bool UserLanguageIsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is set and not empty decides: LC_ALL=en_US outweighs
    // LANG=ja_JP.UTF-8.
    if (value != nullptr && value[0] != '\0') return std::string_view(value).substr(0, 2) == "ja";
  }
  return false;
}

}  // namespace mendora
