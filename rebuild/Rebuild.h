#pragma once
// The two rebuild drivers. Each writes a repaired copy of `source` under
// the name `output` gives it (rebuild/OutputName.h), never replacing
// anything, and never writes the source.

#include <filesystem>

#include "rebuild/OutputName.h"
#include "rebuild/RebuildProgress.h"
#include "rebuild/RepairSource.h"
#include "rebuild/ResultCode.h"

namespace mendora {

// `progress`, when not null, hears how far the copy has come. Every byte of
// the copy is read from `source.file`, which is not opened again.
[[nodiscard]] RebuildResult RebuildLevel1(const OutputName& output, RepairSource source,
                                          RebuildProgress* progress);
[[nodiscard]] RebuildResult RebuildLevel2(const OutputName& output, RepairSource source,
                                          RebuildProgress* progress);

// The same for the file at `source`, opened here once (result 1 with the
// parser's reason when it cannot be opened), into `output` alone.
[[nodiscard]] RebuildResult RebuildLevel1(const std::filesystem::path& output,
                                          const std::filesystem::path& source,
                                          RebuildProgress* progress);
[[nodiscard]] RebuildResult RebuildLevel2(const std::filesystem::path& output,
                                          const std::filesystem::path& source,
                                          RebuildProgress* progress);

}  // namespace mendora
