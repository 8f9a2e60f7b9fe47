#include "tests/rebuild/ParseRefusals.h"

#include <gtest/gtest.h>

#include "tests/rebuild/DirectoryBytes.h"

namespace mendora::test {

std::unique_ptr<SourceLayout> ParseBytesWith(ParseFunction parse, const std::vector<std::uint8_t>& bytes,
                                             const char* name) {
  TempDir dir;
  WriteFileBytes(dir / name, bytes);
  return parse(dir / name);
}

const std::vector<Refusal>& SharedBlockRefusals() {
  static const std::vector<Refusal> cases = {
      {"byte order MM", nullptr, [](ZefFile& f) { f.bytes[0] = f.bytes[1] = 'M'; }},
      {"byte order IM", nullptr, [](ZefFile& f) { f.bytes[1] = 'M'; }},
      {"shorter than a header", nullptr, [](ZefFile& f) { f.bytes.resize(7); }},
      {"IFD0 runs past the end", nullptr, [](ZefFile& f) { PutU16(f.bytes, 8, 0xFFFF); }},
      {"IFD0 without entries", nullptr, [](ZefFile& f) { PutU16(f.bytes, 8, 0); }},
      {"IFD0 without SubIFDs", [](ZefSpec& s) { s.omitIfd0Tags = {330}; }, nullptr},
      {"IFD0 without Exif pointer", [](ZefSpec& s) { s.omitIfd0Tags = {34665}; }, nullptr},
      {"IFD0 without PrintIM", [](ZefSpec& s) { s.omitIfd0Tags = {50341}; }, nullptr},
      {"IFD0 without DNGPrivateData", [](ZefSpec& s) { s.omitIfd0Tags = {50740}; }, nullptr},
      {"Exif IFD unreadable", nullptr, [](ZefFile& f) { SetEntryValue(f.bytes, 8, 34665, 0x7FFFFFF0); }},
      {"Exif without MakerNote", [](ZefSpec& s) { s.omitExifTags = {37500}; }, nullptr},
      {"Exif without interoperability pointer", [](ZefSpec& s) { s.omitExifTags = {40965}; }, nullptr},
      {"MakerNote header past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 37500, static_cast<std::uint32_t>(f.bytes.size() - 6)); }},
      {"MakerNote directory past the end", nullptr,
       [](ZefFile& f) { SetEntryValue(f.bytes, f.exifOffset, 37500, static_cast<std::uint32_t>(f.bytes.size() - 13)); }},
      {"private directory unreadable", nullptr, [](ZefFile& f) { SetEntryValue(f.bytes, 8, 50740, 0x7FFFFFF0); }},
      {"private directory without 0x7240", nullptr,
       [](ZefFile& f) { SetEntryTag(f.bytes, f.privateDataOffset, 0x7240, 0x7241); }},
      {"raw-image directory of 34 entries", [](ZefSpec& s) { s.rawIfdEntries = 34; }, nullptr},
      {"raw-image directory of 36 entries", [](ZefSpec& s) { s.rawIfdEntries = 36; }, nullptr},
  };
  return cases;
}

void ExpectRefused(ParseFunction parse, const std::vector<Refusal>& cases) {
  ASSERT_NE(ParseBytesWith(parse, BuildZef({}).bytes), nullptr);  // every case changes one thing of this
  for (const Refusal& r : cases) {
    ZefSpec spec;
    if (r.spec) r.spec(spec);
    ZefFile f = BuildZef(spec);
    if (r.edit) r.edit(f);
    EXPECT_EQ(ParseBytesWith(parse, f.bytes), nullptr) << r.name;
  }
}

}  // namespace mendora::test
