#pragma once
// The two rebuild drivers. Each writes a repaired copy of `source` to
// `output`, which must not exist yet, and never writes the source.

#include <filesystem>

#include "rebuild/RebuildProgress.h"
#include "rebuild/ResultCode.h"

namespace mendora {

// `progress`, when not null, hears how far the copy has come.
[[nodiscard]] RebuildResult RebuildLevel1(const std::filesystem::path& output,
                                          const std::filesystem::path& source,
                                          RebuildProgress* progress);
[[nodiscard]] RebuildResult RebuildLevel2(const std::filesystem::path& output,
                                          const std::filesystem::path& source,
                                          RebuildProgress* progress);

}  // namespace mendora
