/*
 * Tests only the primary part of the display language, ignoring its regional sublanguage.
 */
#include "io/UserLanguage.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {

bool UserLanguageIsJapanese() { return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE; }

}  // namespace mendora
