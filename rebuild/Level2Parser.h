#pragma once
// Plans a level-2 repair: IFD1 is unusable and is never read. The output gets
// a new IFD1 built from IFD0's own entries, a new interoperability IFD of
// constants, no GPS IFD, and a thumbnail right after the new IFD1 with all
// the room up to the private data.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "rebuild/RepairSource.h"
#include "rebuild/SourceLayout.h"
#include "tiff/Tags.h"

namespace mendora {

class IfdBlock;

// The IFD1 that level 2 writes: 14 entries, and the fixed part of its data,
// 32 bytes of blank image description and one RATIONAL each of X and Y
// resolution; the four strings copied from IFD0 follow.
inline constexpr std::uint32_t kRebuiltIfd1EntryCount = 14;
inline constexpr std::uint32_t kRebuiltIfd1DescriptionSize = 32;
inline constexpr std::uint32_t kRebuiltIfd1TableSize =
    static_cast<std::uint32_t>(IfdTableSize(kRebuiltIfd1EntryCount));
inline constexpr std::uint32_t kRebuiltIfd1FixedSize =
    kRebuiltIfd1TableSize + kRebuiltIfd1DescriptionSize + 2 * type::kRationalSize;

// kRebuiltIfd1FixedSize + the counts of IFD0's Make, Model, Software and
// DateTime (first entry of each; wrapping), or 0 when any of the four is
// missing.
[[nodiscard]] std::uint32_t RebuiltIfd1BlockSize(const IfdBlock& ifd0) noexcept;

// The plan, or null when the file cannot be repaired this way. Reads only,
// from the start of `source.file`; its position is left anywhere.
// When it gives none, `reason` (if given) receives why, in a few plain words.
[[nodiscard]] std::unique_ptr<SourceLayout> ParseLevel2Source(RepairSource source,
                                                            std::string_view* reason = nullptr);
// The same for the file at `path`, opened and closed here.
[[nodiscard]] std::unique_ptr<SourceLayout> ParseLevel2Source(const std::filesystem::path& path,
                                                            std::string_view* reason = nullptr);

}  // namespace mendora
