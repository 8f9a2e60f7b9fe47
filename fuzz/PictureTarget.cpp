// A window's pictures on arbitrary bytes: the thumbnail that IFD1 names and
// the preview that IFD0 names, each decoded into a thumbnail's box and an
// icon's. A picture fits its box and has all its pixels; the file stays as
// written and nothing appears beside it.
#include <array>

#include "fuzz/FuzzWorkspace.h"
#include "thumbnail/Picture.h"

namespace mendora::fuzz {

std::int64_t Outcome(const std::uint8_t* data, std::size_t size) {
  Workspace& w = Workspace::Get();
  const std::filesystem::path path = w.WriteInput(kInputName, data, size);
  constexpr std::array<PictureBox, 2> kBoxes = {PictureBox{160, 120}, PictureBox{32, 24}};
  std::int64_t outcome = 0;  // a bit for each picture found
  int bit = 0;
  for (const PictureKind kind : {PictureKind::kCopyThumbnail, PictureKind::kSourcePreview}) {
    for (const PictureBox& box : kBoxes) {
      const std::optional<Picture> picture = LoadPicture(path, kind, box);
      if (picture) {
        Check(picture->width >= 1 && picture->width <= box.width && picture->height >= 1 &&
                  picture->height <= box.height &&
                  picture->rgb.size() == std::size_t{picture->width} * picture->height * 3,
              "a picture does not fit its box or lacks pixels");
        outcome |= std::int64_t{1} << bit;
      }
      ++bit;
    }
  }
  Check(SameBytes(ReadAll(path), data, size), "reading a picture changed its file");
  Check(w.List() == std::vector<std::string>{kInputName}, "reading a picture left a file behind");
  w.Clear();
  return outcome;
}

}  // namespace mendora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mendora::fuzz::Outcome(data, size);
  return 0;
}
