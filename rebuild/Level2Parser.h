#pragma once
// Plans a level-2 repair: IFD1 is unusable and is never read. The output gets
// a new IFD1 built from IFD0's own entries, a new interoperability IFD of
// constants, no GPS IFD, and a thumbnail right after the new IFD1 with all
// the room up to the private data.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "rebuild/SourceLayout.h"

namespace mendora {

class IfdBlock;

// Size of the IFD1 that level 2 writes: its 14-entry table (2 + 14 * 12 + 4
// bytes) and the fixed part of its data (32 bytes of image description, 8
// each of X and Y resolution).
inline constexpr std::uint32_t kRebuiltIfd1TableSize = 174;
inline constexpr std::uint32_t kRebuiltIfd1FixedSize = 222;

// 222 + the counts of IFD0's Make, Model, Software and DateTime (first entry
// of each; wrapping), or 0 when any of the four is missing.
[[nodiscard]] std::uint32_t RebuiltIfd1BlockSize(const IfdBlock& ifd0) noexcept;

// The plan, or null when the file cannot be repaired this way. Opens and
// closes the source itself; reads only.
[[nodiscard]] std::unique_ptr<SourceLayout> ParseLevel2Source(const std::filesystem::path& source);

}  // namespace mendora
