#pragma once
// The last look at a repaired copy before it gets its name: the copy is read
// back as any reader would read it, and refused unless it is in the sound
// order, every directory and every value it points at lies inside it, and its
// new thumbnail decodes to 160 x 120. A repair whose steps all succeeded can
// still be wrong when the source was hostile in a way no single step can
// see (blocks that overlap in the source, say); this catches it.

#include <cstdint>
#include <string_view>
#include <vector>

namespace mendora {

class SourceFile;

// What the repair left as the source had it. The read-back judges only what
// the repair moved: a value it did not move is the source's, right or wrong,
// and no fault of the repair.
struct KeptValues {
  // Where the repair wrote the MakerNote's directory, and the indices
  // (ascending) of its entries whose out-of-line values lie outside the
  // MakerNote's block in the source, so that they did not move with the
  // block. A directory found elsewhere in the copy is judged whole.
  std::uint64_t makerNoteDirectory = 0;
  std::vector<std::uint32_t> makerNoteEntries;
};

// Empty when `repaired` passes; otherwise what is wrong with it, in a few
// plain words. The values `kept` names are not judged.
[[nodiscard]] std::string_view FindRepairFault(SourceFile& repaired, const KeptValues& kept = {});

}  // namespace mendora
