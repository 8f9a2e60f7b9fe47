// mendora_shell_samples FOLDER: writes a few sample files into FOLDER for a
// demonstration batch (the screenshot script): a sound ZEF, a level-1 and a
// level-2 damaged file, and a file that is not raw at all.

#include <cstdio>
#include <filesystem>

#include "tests/support/TiffBuilder.h"
#include "tests/support/ZefFixture.h"

int main(int argc, char** argv) {
  using namespace mendora::test;
  if (argc != 2) {
    std::fprintf(stderr, "usage: mendora_shell_samples FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  ZefSpec sound;
  sound.sound = true;
  WriteFileBytes(folder / "IMG_0101.ZEF", BuildZef(sound).bytes);
  WriteFileBytes(folder / "IMG_0102.ZEF", BuildZef(ZefSpec{}).bytes);
  ZefSpec level2;
  level2.ifd1Damage = Ifd1Damage::Garbage;
  WriteFileBytes(folder / "IMG_0103.ZEM", BuildZef(level2).bytes);
  const char note[] = "not a raw file\n";
  WriteFileBytes(folder / "notes.txt",
                 std::span(reinterpret_cast<const std::uint8_t*>(note), sizeof note - 1));
  return 0;
}
