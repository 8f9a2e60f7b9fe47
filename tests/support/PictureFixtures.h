#pragma once
// The files and the repair the windows' picture tests share: a damaged file
// whose preview is all one colour (so that a decoded picture can be told by
// a pixel), and a repair that refuses one file by name.

#include <filesystem>
#include <string>
#include <utility>

#include "batch/Batch.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ZefFixture.h"

namespace mendora::test {

// A damaged file (level 1) whose preview is all `colour`.
inline void WriteDamagedOfColour(const std::filesystem::path& path, Rgb colour) {
  ZefRecipe recipe;
  recipe.preview = EncodeJpeg(640, 480, [colour](std::uint32_t, std::uint32_t) { return colour; });
  recipe.order = {Block::kIfd1, Block::kGps, Block::kMakerNote, Block::kInterop, Block::kExif};
  WriteFileBytes(path, BuildZef(recipe).bytes);
}

// The real repair, but the file named `refused` is refused as having no
// layout.
class RefusingRebuilder : public Rebuilder {
 public:
  explicit RefusingRebuilder(std::string refused) : refused_(std::move(refused)) {}
  RebuildResult Rebuild(RecoveryLevel level, const OutputName& output, RepairSource source,
                        RebuildProgress* progress) override {
    if (source.path.filename() == refused_) {
      return {ResultCode::kNoLayout, "refused for the test", false};
    }
    return LibraryRebuilder().Rebuild(level, output, source, progress);
  }

 private:
  std::string refused_;
};

}  // namespace mendora::test
