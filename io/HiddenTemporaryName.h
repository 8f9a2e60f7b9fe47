#pragma once
// Inside io/ only: spells a hidden temporary's name (io/HiddenTemporary.h)
// from 32 random bits into `temporary.name`, makes up the bits when the
// system's generator gives none, and keeps the table of temporaries in hand
// that the platforms' parts fill and empty.

#include "io/HiddenTemporary.h"

namespace mendora {

void FormatHiddenTemporaryName(unsigned int bits, HiddenTemporary& temporary) noexcept;

// Bits for a name when the system's generator fails, from the process id and
// a clock reading (any unit) the platform supplies: different enough between
// calls and processes, and a collision only costs another attempt.
[[nodiscard]] unsigned int FallbackNameBits(unsigned int processId, unsigned int clock) noexcept;

// Notes `temporary`, just created in the open folder `folder` and held open,
// as a temporary in hand; sets `temporary.slot` (left at -1 when the table
// is full: that temporary is then only removed by its holder or by the next
// run). `folder` must stay open until the entry is forgotten.
void NoteTemporaryInHand(FileToken folder, HiddenTemporary& temporary) noexcept;

// Forgets the entry of `temporary` (nothing when it has none) and resets
// `temporary.slot`. Waits, if need be, for a removal in progress on another
// thread to finish with the entry's descriptors, so they can be closed after.
void ForgetTemporaryInHand(HiddenTemporary& temporary) noexcept;

// The same for a file under any other name of `folder` that RemovePendingTemporaryNow
// is to remove while it is still `file` (open) and still empty: the empty
// file that claims a copy's final name for a moment on POSIX file systems
// that name files only by a replacing rename (io/posix/OutputFilePosix.cpp).
// Returns the entry's slot, -1 when the table is full or the name too long
// for it (such a claim is then only removed by its holder or the next run).
// Never used on Windows.
[[nodiscard]] int NoteClaimInHand(FileToken folder, FileToken file, const NativeChar* name) noexcept;
// Forgets the entry `slot` (nothing for -1) and sets it to -1, waiting as
// ForgetTemporaryInHand does.
void ForgetClaimInHand(int& slot) noexcept;

// The platform's removal of one temporary in hand, from
// RemovePendingTemporaryNow: the name `name` in `folder` if it still names
// the open file `file`, and, for a name that is not a hidden temporary's (a
// claim), only while that file is empty. Async-signal-safe on POSIX systems.
void RemoveTemporaryInHandNow(FileToken folder, FileToken file, const NativeChar* name) noexcept;

}  // namespace mendora
