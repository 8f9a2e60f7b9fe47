#pragma once
// Whether a file under a repaired copy's name is a sound repair of a given
// source, so that a second run over the same files repairs nothing twice.
// The test reads far less than a repair writes and cannot take a repair of
// another file for one of this file:
//   - the two are the same size: a repair moves the blocks before the
//     thumbnail area within the file, and copies the rest of the source to
//     the same offsets, up to its end;
//   - the bytes the repair copies unchanged to the same offsets are the
//     same: IFD0's data (make, model, the time of the shot to the second,
//     PrintIM) and everything after the thumbnail area (the private data with
//     the raw-image directory, with the repair's own patches, and the raw
//     image data, which no two shots share);
//   - the candidate passes the read-back that every repair passes before it
//     is named (rebuild/RepairCheck.h).
// A candidate that fails any of them is not a repair of the source: the
// source is then repaired again, as if the candidate were not there.

#include "rebuild/RepairSource.h"
#include "rebuild/ResultCode.h"

namespace mendora {

class SourceFile;

// True when `candidate` is a sound repair of `source` as the repair of
// `level` writes it. Reads both files (their positions are left anywhere);
// false when either cannot be read or the source cannot be planned for that
// repair. A lack of memory is no answer: it throws std::bad_alloc.
[[nodiscard]] bool IsRepairOf(SourceFile& candidate, RepairSource source, RecoveryLevel level);

}  // namespace mendora
