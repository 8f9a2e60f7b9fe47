#pragma once
// Where the repaired copy of a damaged file goes: beside it (or in the
// folder the user chose for the copies), named
// stem + "_recovered" + extension, or stem + "_recovered(n)" + extension with
// the lowest n from 1 that is free. Nothing is created or reserved here: the
// rebuild names its finished output by a call that refuses an existing name,
// and a name taken meanwhile is never overwritten; the triage then asks
// again, and the copy takes the name chosen then.

#include <filesystem>
#include <optional>
#include <vector>

#include "io/PathRules.h"

namespace mendora {

[[nodiscard]] std::filesystem::path MakeRecoveredPath(const std::filesystem::path& input);

// The same name, chosen among the names of `folder` (the output folder a
// user chose) instead of those beside `input`.
[[nodiscard]] std::filesystem::path MakeRecoveredPath(const std::filesystem::path& input,
                                                      NativeView folder);

// The name of the file that `name` is a repaired copy's name of:
// "a.b.zef" for "a.b_recovered.zef" and "a.b_recovered(12).zef" (n written
// as MakeRecoveredPath writes it: decimal, from 1, without leading zeros);
// none for any other name. `number` (may be null) receives n, 0 for no mark.
[[nodiscard]] std::optional<NativeString> OriginalNameOf(NativeView name,
                                                         unsigned long long* number = nullptr);

// What stands in `folder` under the names MakeRecoveredPath gives copies of
// `input` (of any kind: the caller opens them as files), in the order it
// tries them: NAME_recovered.EXT, then NAME_recovered(n).EXT by n. Empty
// when the folder cannot be read.
[[nodiscard]] std::vector<std::filesystem::path> RecoveredCopiesOf(
    const std::filesystem::path& input, NativeView folder);

}  // namespace mendora
