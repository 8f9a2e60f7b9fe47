#include <sys/stat.h>

#include <gtest/gtest.h>

#include "io/SourceFile.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::TempDir;

TEST(SourceFileTest, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.zef");
  ASSERT_EQ(::mkfifo((dir / "pipe.zef").c_str(), 0600), 0);
  EXPECT_EQ(SourceFile::Open(dir / "folder.zef"), nullptr);
  EXPECT_EQ(SourceFile::Open(dir / "pipe.zef"), nullptr);  // must not block
  EXPECT_EQ(SourceFile::Open(dir / "missing.zef"), nullptr);
  EXPECT_EQ(SourceFile::Open("/dev/null"), nullptr);
}

TEST(SourceFileTest, ReadsAreBoundedByTheFile) {
  TempDir dir;
  test::TiffBuilder().Fill(8, 100000, 0xAB).WriteTo(dir / "f.zef");
  auto file = SourceFile::Open(dir / "f.zef");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 100008u);

  std::vector<std::uint8_t> bytes;
  file->Seek(100000);
  EXPECT_FALSE(file->ReadBytes(9, bytes)) << "one byte more than the file holds";
  EXPECT_TRUE(bytes.empty()) << "no buffer sized from a refused length";
  EXPECT_TRUE(file->ReadBytes(8, bytes));
  EXPECT_EQ(file->Tell(), 100008u);

  // An empty read needs no buffer (an empty vector has none); under the
  // sanitizers a null pointer handed on to memcpy would be reported.
  file->Seek(50);
  EXPECT_TRUE(file->ReadBytes(0, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(file->ReadExact(nullptr, 0));
  EXPECT_EQ(file->Read(nullptr, 0), 0u);
  EXPECT_EQ(file->Tell(), 50u);

  file->Seek(0xFFFFFFFFull);
  std::uint8_t b[4];
  EXPECT_EQ(file->Read(b, 4), 0u);
  EXPECT_FALSE(file->ReadBytes(0xFFFFFFFFull, bytes));

  // Small reads through the read-ahead buffer and a large one past it agree.
  file->Seek(4);
  std::uint8_t small[8];
  ASSERT_TRUE(file->ReadExact(small, 8));
  EXPECT_EQ(small[3], 0);
  EXPECT_EQ(small[4], 0xAB);
  std::vector<std::uint8_t> large(90000);
  ASSERT_TRUE(file->ReadExact(large.data(), large.size()));
  EXPECT_EQ(large.back(), 0xAB);
}

}  // namespace
}  // namespace mendora
