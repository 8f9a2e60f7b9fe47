#pragma once
// Where the repaired copy of a damaged file goes: beside it, named
// stem + "_recovered" + extension, or stem + "_recovered(n)" + extension with
// the lowest n from 1 that is free. Nothing is created or reserved here; the
// rebuild creates its output exclusively, so a name taken meanwhile fails the
// rebuild instead of being overwritten.

#include <filesystem>

namespace mendora {

[[nodiscard]] std::filesystem::path MakeRecoveredPath(const std::filesystem::path& input);

}  // namespace mendora
