#pragma once
// Plans a level-1 repair: the file's IFD1 is usable, so the Exif IFD, the
// MakerNote, the GPS IFD, the interoperability IFD and IFD1 are all carried
// over, back to back from the end of the PrintIM data on.

#include <filesystem>
#include <memory>
#include <string_view>

#include "rebuild/RepairSource.h"
#include "rebuild/SourceLayout.h"

namespace mendora {

// The plan, or null when the file cannot be repaired this way. Reads only,
// from the start of `source.file`; its position is left anywhere.
// When it gives none, `reason` (if given) receives why, in a few plain words.
[[nodiscard]] std::unique_ptr<SourceLayout> ParseLevel1Source(RepairSource source,
                                                            std::string_view* reason = nullptr);
// The same for the file at `path`, opened and closed here.
[[nodiscard]] std::unique_ptr<SourceLayout> ParseLevel1Source(const std::filesystem::path& path,
                                                            std::string_view* reason = nullptr);

}  // namespace mendora
