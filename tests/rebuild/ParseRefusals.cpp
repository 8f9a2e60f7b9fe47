/*
 * Turns small changes to a sound fixture into files a parser must refuse, and checks both the
 * refusal and its wording. A case either alters the recipe before the file is built or patches the
 * finished bytes at offsets the build reported. Each result is written to disk and handed to the
 * parse function as a path, so one table can serve different parsers.
 */
#include "tests/rebuild/ParseRefusals.h"

#include <gtest/gtest.h>

#include "resources/Reasons.h"
#include "tests/rebuild/DirectoryBytes.h"

namespace mendora::test {

// `reason` is passed on as it is, so `parse` has to accept null. Text it reports must outlive the
// call, since callers read the view after the folder object is gone.
std::unique_ptr<SourceLayout> ParseBytesWith(ParseFunction parse, const std::vector<std::uint8_t>& bytes,
                                             const char* name, std::string_view* reason) {
  TempDir dir;
  WriteFileBytes(dir / name, bytes);
  return parse(dir / name, reason);
}

// Edits sit just past a boundary where they can. The MakerNote directory starts 12 bytes in, so an
// offset of size - 6 cuts the header, while size - 13 leaves the header whole and one byte of the
// two-byte entry count.
const std::vector<RefusalCase>& SharedBlockRefusals() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<RefusalCase> cases = {
      {"byte order MM", nullptr, [](ZefFile& f) { f.bytes[0] = f.bytes[1] = 'M'; }, "the file is not a little-endian TIFF file"},
      {"byte order IM", nullptr, [](ZefFile& f) { f.bytes[1] = 'M'; }, "the file is not a little-endian TIFF file"},
      {"shorter than a header", nullptr, [](ZefFile& f) { f.bytes.resize(7); }, "the file is shorter than a TIFF header"},
      {"IFD0 runs past the end", nullptr, [](ZefFile& f) { PutU16(f.bytes, 8, 0xFFFF); }, "IFD0 runs past the end of the file"},
      {"IFD0 without entries", nullptr, [](ZefFile& f) { PutU16(f.bytes, 8, 0); }, "IFD0 has no entries"},
      {"IFD0 without SubIFDs", [](ZefRecipe& s) { s.omitIfd0Tags = {330}; }, nullptr, "IFD0 names no SubIFD"},
      {"IFD0 without Exif pointer", [](ZefRecipe& s) { s.omitIfd0Tags = {34665}; }, nullptr, "IFD0 names no Exif IFD"},
      {"IFD0 without PrintIM", [](ZefRecipe& s) { s.omitIfd0Tags = {50341}; }, nullptr, "IFD0 has no PrintIM entry"},
      {"IFD0 without DNGPrivateData", [](ZefRecipe& s) { s.omitIfd0Tags = {50740}; }, nullptr, "IFD0 names no private data"},
      {"Exif IFD unreadable", nullptr, [](ZefFile& f) { SetEntryValue(f.bytes, 8, 34665, 0x7FFFFFF0); }, "the Exif IFD runs past the end of the file"},
      {"Exif without MakerNote", [](ZefRecipe& s) { s.omitExifTags = {37500}; }, nullptr, "the Exif IFD names no MakerNote"},
      {"Exif without interoperability pointer", [](ZefRecipe& s) { s.omitExifTags = {40965}; }, nullptr, "the Exif IFD names no interoperability IFD"},
      {"MakerNote header past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 37500, static_cast<std::uint32_t>(f.bytes.size() - 6)); }, "the MakerNote runs past the end of the file"},
      {"MakerNote directory past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 37500, static_cast<std::uint32_t>(f.bytes.size() - 13)); }, "the MakerNote runs past the end of the file"},
      {"private directory unreadable", nullptr, [](ZefFile& f) { SetEntryValue(f.bytes, 8, 50740, 0x7FFFFFF0); }, "the private data's directory runs past the end of the file"},
      {"private directory without 0x7240", nullptr,
       [](ZefFile& f) { SetEntryTag(f.bytes, f.privateDataOffset, 0x7240, 0x7241); }, "the private data names no raw-image directory"},
      {"raw-image directory of 34 entries", [](ZefRecipe& s) { s.rawIfdEntries = 34; }, nullptr, "no 35-entry raw-image directory"},
      {"raw-image directory of 36 entries", [](ZefRecipe& s) { s.rawIfdEntries = 36; }, nullptr, "no 35-entry raw-image directory"},
  };
  return cases;
}

void ExpectRefused(ParseFunction parse, const std::vector<RefusalCase>& cases) {
  // A failed assertion returns from this function only; the calling test goes on.
  ASSERT_NE(ParseBytesWith(parse, BuildZef({}).bytes), nullptr);  // every case changes one thing of this
  for (const RefusalCase& r : cases) {
    ZefRecipe recipe;
    if (r.recipe) r.recipe(recipe);
    // The edit has to follow the build, because it uses offsets such as `exifOffset` that the
    // recipe can shift.
    ZefFile f = BuildZef(recipe);
    if (r.edit) r.edit(f);
    // Fresh for each case: a parser that refuses without giving a reason leaves it empty and
    // cannot pass on the previous case's text.
    std::string_view reason;
    EXPECT_EQ(ParseBytesWith(parse, f.bytes, "worked.zef", &reason), nullptr) << r.name;
    EXPECT_EQ(reason, r.reason) << r.name;
    EXPECT_TRUE(IsReason(reason)) << r.name << ": a reason of the table";
  }
}

}  // namespace mendora::test
