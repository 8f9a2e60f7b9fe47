#pragma once
// The two rebuild drivers. Each writes a repaired copy of `source` to
// `output`, which must not exist yet, and never writes the source.

#include <filesystem>

#include "rebuild/ResultCode.h"

namespace mendora {

[[nodiscard]] RebuildResult RebuildLevel1(const std::filesystem::path& output,
                                          const std::filesystem::path& source);
[[nodiscard]] RebuildResult RebuildLevel2(const std::filesystem::path& output,
                                          const std::filesystem::path& source);

}  // namespace mendora
