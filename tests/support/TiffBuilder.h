#pragma once
// Builds little-endian TIFF files for tests from a short description:
// directories with their entries at chosen offsets, out-of-line data, junk
// spans, blocks in any order. Bytes not described are zero. A file can be cut
// at any byte with Truncate.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mendora::test {

// TIFF field types.
inline constexpr std::uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5,
                               kSByte = 6, kUndefined = 7, kSShort = 8, kSLong = 9,
                               kSRational = 10, kFloat = 11, kDouble = 12;

struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;
};

// Size in bytes of a directory of `entries` entries: count, table, next offset.
constexpr std::uint32_t IfdSize(std::uint32_t entries) { return 2 + 12 * entries + 4; }

class TiffBuilder {
 public:
  // Starts with the header "II", 42, IFD0 at 8.
  TiffBuilder();

  // Replaces the 8 header bytes.
  TiffBuilder& Header(std::string_view byteOrder, std::uint16_t magic, std::uint32_t ifd0Offset);
  // A directory at `offset`: count, 12-byte entries as given, next offset.
  TiffBuilder& Ifd(std::uint32_t offset, std::vector<Entry> entries, std::uint32_t next = 0);
  TiffBuilder& Bytes(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  TiffBuilder& Bytes(std::uint32_t offset, std::initializer_list<std::uint8_t> bytes);
  // Characters of `text`, then a NUL when `terminate` is set.
  TiffBuilder& Text(std::uint32_t offset, std::string_view text, bool terminate = true);
  TiffBuilder& U16(std::uint32_t offset, std::uint16_t value);
  TiffBuilder& U32(std::uint32_t offset, std::uint32_t value);
  TiffBuilder& Fill(std::uint32_t offset, std::uint32_t length, std::uint8_t value);
  // Deterministic pseudo-random bytes (never the same for two seeds).
  TiffBuilder& Junk(std::uint32_t offset, std::uint32_t length, std::uint32_t seed = 1);
  // Makes the file at least `size` bytes long (zero-filled).
  TiffBuilder& MinSize(std::uint32_t size);
  // Cuts the file to `size` bytes (applied by Build after everything else).
  TiffBuilder& Truncate(std::uint32_t size);

  [[nodiscard]] std::vector<std::uint8_t> Build() const;
  // Writes Build() to `path`, replacing any file there.
  const TiffBuilder& WriteTo(const std::filesystem::path& path) const;

 private:
  std::uint8_t* At(std::uint32_t offset, std::size_t length);
  std::vector<std::uint8_t> bytes_;
  std::int64_t truncateAt_ = -1;
};

// Whole-file helpers.
void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
[[nodiscard]] std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

inline std::string ReadText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void WriteText(const std::filesystem::path& path, std::string_view text) {
  WriteFileBytes(path, std::span<const std::uint8_t>(
                           reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
[[nodiscard]] std::uint32_t ReadU32At(std::span<const std::uint8_t> bytes, std::uint32_t offset);
[[nodiscard]] std::uint16_t ReadU16At(std::span<const std::uint8_t> bytes, std::uint32_t offset);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Names of the entries in the folder, sorted.
  [[nodiscard]] std::vector<std::string> List() const;

 private:
  std::filesystem::path path_;
};

}  // namespace mendora::test
