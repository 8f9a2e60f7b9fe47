#pragma once
// The About box (template 100): the product title, the version line and the
// copyright line read from the program's version block, the notices
// resource, OK. Modal; resizable down to its first size.

#include <windows.h>

#include <functional>

#include "resources/Messages.h"

namespace mendora::win32 {

// Shows the box over `owner` until it is closed, with the owner's icons (it
// keeps them). `opened`, when set, is
// called with the box once it is ready (tests read it and close it).
void ShowAboutBox(HWND owner, HICON icon, HICON smallIcon, Language language,
                  const std::function<void(HWND box)>& opened = {});

}  // namespace mendora::win32
