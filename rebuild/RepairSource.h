#pragma once
// The source of a repair: the file, open once, that every step reads, and the
// path it was opened from. Each byte of the copy comes from `file`, so that
// a file put under the same name meanwhile never mixes into it; the path
// only names the source (the output must not be it, a ".zem" name gets the
// ZEM patch).

#include <filesystem>

namespace mendora {

class SourceFile;

struct RepairSource {
  SourceFile& file;
  const std::filesystem::path& path;
};

}  // namespace mendora
