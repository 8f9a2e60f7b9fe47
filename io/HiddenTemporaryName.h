#pragma once
// Inside io/ only: spells a hidden temporary's name (io/HiddenTemporary.h)
// from 32 random bits into `temporary.name`.

#include "io/HiddenTemporary.h"

namespace mendora {

void FormatHiddenTemporaryName(unsigned int bits, HiddenTemporary& temporary) noexcept;

}  // namespace mendora
