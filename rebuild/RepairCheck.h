#pragma once
// The last look at a repaired copy before it gets its name: the copy is read
// back as any reader would read it, and refused unless it is in the sound
// order, every directory and every value it points at lies inside it, and its
// new thumbnail decodes to 160 x 120. A repair whose steps all succeeded can
// still be wrong when the source was hostile in a way no single step can
// see (blocks that overlap in the source, say); this catches it.

#include <string_view>

namespace mendora {

class SourceFile;

// Empty when `repaired` passes; otherwise what is wrong with it, in a few
// plain words.
[[nodiscard]] std::string_view FindRepairFault(SourceFile& repaired);

}  // namespace mendora
