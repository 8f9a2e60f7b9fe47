#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <string>

#include "io/LittleEndian.h"
#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "tests/support/TiffBuilder.h"

namespace mendora {
namespace {

using test::TempDir;

// Names that must not open as a source, and must not block while trying.
TEST(SourceFileTest, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.zef");
  std::vector<std::filesystem::path> refused{dir / "folder.zef", dir / "missing.zef"};
#if defined(_WIN32)
  refused.push_back("NUL");  // devices
  refused.push_back("CON");
  // A named pipe with its server waiting: the open connects at once and the
  // type check refuses it.
  const std::wstring pipeName =
      L"\\\\.\\pipe\\mendora-source-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0,
                                         0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  refused.push_back(pipeName);
#else
  ASSERT_EQ(::mkfifo((dir / "pipe.zef").c_str(), 0600), 0);
  refused.push_back(dir / "pipe.zef");  // must not block
  refused.push_back("/dev/null");
#endif
  for (const auto& path : refused) {
    EXPECT_EQ(SourceFile::Open(path), nullptr) << path.string();
  }
#if defined(_WIN32)
  ::CloseHandle(pipe);
#endif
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

// A file whose every 4-byte word holds its own offset (little-endian), so
// that any byte read from the wrong place shows.
constexpr std::uint64_t kPatternSize = 1024 * 1024 + 3;

std::uint8_t PatternByteAt(std::uint64_t offset) {
  std::uint8_t word[4];
  StoreU32(word, static_cast<std::uint32_t>(offset - offset % 4));
  return word[offset % 4];
}

std::vector<std::uint8_t> PatternBytes(std::uint64_t offset, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = PatternByteAt(offset + i);
  return bytes;
}

// Reads at offsets, in an order that goes forwards, backwards and across
// the read-ahead buffer's edges, each checked against the bytes of its own
// offset; reads aside of the buffer in between, partly inside it or not at
// all, leave it right for the reads after them.
TEST(SourceFileTest, EveryReadDeliversTheBytesOfItsOwnOffset) {
  TempDir dir;
  {
    const std::vector<std::uint8_t> bytes = PatternBytes(0, kPatternSize);
    test::WriteFileBytes(dir / "pattern.zef", bytes);
  }
  auto file = SourceFile::Open(dir / "pattern.zef");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Size(), kPatternSize);
  constexpr bool kAside = true;
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    std::size_t delivered;
    bool aside = false;  // ReadAside, not Read
  };
  const Case cases[] = {
      {0, 4, 4},
      {5, 3, 3},                             // off any word
      {900000, 2, 2, kAside},                // far away, aside of the buffer
      {7, 5, 5},                             // the buffer still holds the start
      {65530, 12, 12, kAside},               // partly inside the buffer
      {65534, 8, 8},                         // across the read-ahead buffer's end
      {100001, 200000, 200000},              // larger than the buffer, straight to memory
      {10, 16, 16},                          // back again
      {kPatternSize - 3, 8, 3},              // the end: only what is there
      {kPatternSize - 1, 4, 1, kAside},
      {kPatternSize, 8, 0},                  // past the end: nothing
      {kPatternSize, 8, 0, kAside},
      {4096, 1, 1},
      {4095, 3, 3, kAside},                  // inside the buffer
      {1u << 20, 3, 3},                      // the last whole word
      {0x12340, 70000, 70000},
      {0x12340 - 4, 70000, 70000, kAside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", length " << c.length
                                    << (c.aside ? ", aside" : ""));
    std::vector<std::uint8_t> got(c.length);
    file->Seek(c.offset);
    ASSERT_EQ(c.aside ? file->ReadAside(got.data(), got.size()) : file->Read(got.data(), got.size()),
              c.delivered);
    got.resize(c.delivered);
    EXPECT_EQ(got, PatternBytes(c.offset, c.delivered));
    EXPECT_EQ(file->Tell(), c.offset + c.delivered);
  }
  EXPECT_EQ(file->ReadAside(nullptr, 0), 0u);
}

// Offsets past 4 GiB travel whole (a 32-bit offset would wrap to the start).
// The file is sparse where the system allows it: only its last bytes are
// written.
TEST(SourceFileTest, ReadsAndWritesBeyondFourGibibytes) {
  TempDir dir;
  constexpr std::uint64_t kFar = (std::uint64_t{1} << 32) + 5;
  {
    auto out = OutputFile::Create(dir / "far.zef", OutputFile::Mode::kCreateExclusive);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->Write("head", 4));
    ASSERT_TRUE(out->Seek(kFar));
    ASSERT_TRUE(out->Write("far away", 8));
    ASSERT_TRUE(out->Close());
  }
  auto file = SourceFile::Open(dir / "far.zef");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), kFar + 8);
  char got[8] = {};
  file->Seek(kFar);
  ASSERT_TRUE(file->ReadExact(got, 8));
  EXPECT_EQ(std::string(got, 8), "far away");
  file->Seek(0);
  ASSERT_TRUE(file->ReadExact(got, 4));
  EXPECT_EQ(std::string(got, 4), "head");
}

}  // namespace
}  // namespace mendora
