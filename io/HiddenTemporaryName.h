#pragma once
// Inside io/ only: spells a hidden temporary's name (io/HiddenTemporary.h)
// from 32 random bits into `temporary.name`, and makes up the bits when the
// system's generator gives none.

#include "io/HiddenTemporary.h"

namespace mendora {

void FormatHiddenTemporaryName(unsigned int bits, HiddenTemporary& temporary) noexcept;

// Bits for a name when the system's generator fails, from the process id and
// a clock reading (any unit) the platform supplies: different enough between
// calls and processes, and a collision only costs another attempt.
[[nodiscard]] unsigned int FallbackNameBits(unsigned int processId, unsigned int clock) noexcept;

}  // namespace mendora
