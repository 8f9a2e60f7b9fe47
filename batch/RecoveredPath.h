#pragma once
// Where the repaired copy of a damaged file goes: beside it (or in the
// folder the user chose for the copies), named
// stem + "_recovered" + extension, or stem + "_recovered(n)" + extension with
// the lowest n from 1 that is free. Nothing is created or reserved here; the
// rebuild creates its output exclusively, so a name taken meanwhile fails the
// rebuild instead of being overwritten.

#include <filesystem>

#include "io/PathRules.h"

namespace mendora {

[[nodiscard]] std::filesystem::path MakeRecoveredPath(const std::filesystem::path& input);

// The same name, chosen among the names of `folder` (the output folder a
// user chose) instead of those beside `input`.
[[nodiscard]] std::filesystem::path MakeRecoveredPath(const std::filesystem::path& input,
                                                      NativeView folder);

}  // namespace mendora
