/*
 * Assembles the bytes of a TIFF file in memory and adds the file and folder helpers that tests use
 * around it. The writing calls share one buffer: it is extended with zeros to cover the range a
 * call needs and the bytes are stored there, so calls can come in any order and a later one
 * overwrites an earlier one where they overlap. A cut is only remembered, then applied to the copy
 * that Build returns.
 */
#include "tests/support/TiffBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include "io/LittleEndian.h"

namespace mendora::test {

// The header's bytes exist from the start, so that writing it never grows the
// buffer from nothing (which GCC 12 at -O3 misreads as an overflow).
TiffBuilder::TiffBuilder() : bytes_(8, 0) { Header("II", 42, 8); }

// Adding as size_t keeps a high offset plus length from wrapping at 32 bits where size_t is wider.
// The pointer holds only until the next call that grows bytes_, because resize may move the
// buffer. A length of 0 still grows the buffer up to offset.
std::uint8_t* TiffBuilder::At(std::uint32_t offset, std::size_t length) {
  const std::size_t end = static_cast<std::size_t>(offset) + length;
  if (bytes_.size() < end) bytes_.resize(end, 0);
  return bytes_.data() + offset;
}

TiffBuilder& TiffBuilder::Header(std::string_view byteOrder, std::uint16_t magic,
                                 std::uint32_t ifd0Offset) {
  std::uint8_t* p = At(0, 8);
  p[0] = static_cast<std::uint8_t>(byteOrder.size() > 0 ? byteOrder[0] : 0);
  p[1] = static_cast<std::uint8_t>(byteOrder.size() > 1 ? byteOrder[1] : 0);
  StoreU16(p + 2, magic);
  StoreU32(p + 4, ifd0Offset);
  return *this;
}

TiffBuilder& TiffBuilder::Ifd(std::uint32_t offset, std::vector<Entry> entries, std::uint32_t next) {
  const auto n = static_cast<std::uint32_t>(entries.size());
  std::uint8_t* p = At(offset, IfdSize(n));
  StoreU16(p, static_cast<std::uint16_t>(n));
  for (std::uint32_t i = 0; i < n; ++i) {
    // With two entries in a directory at offset 8, the rows start at 10 and 22 and the next offset
    // sits at 34.
    std::uint8_t* e = p + 2 + 12 * i;
    StoreU16(e, entries[i].tag);
    StoreU16(e + 2, entries[i].type);
    StoreU32(e + 4, entries[i].count);
    StoreU32(e + 8, entries[i].value);
  }
  StoreU32(p + 2 + 12 * n, next);
  return *this;
}

TiffBuilder& TiffBuilder::Bytes(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  // An empty span may carry a null pointer, which memcpy must not get; skipping it also leaves the
  // buffer's size alone.
  if (!bytes.empty()) std::memcpy(At(offset, bytes.size()), bytes.data(), bytes.size());
  return *this;
}

TiffBuilder& TiffBuilder::Bytes(std::uint32_t offset, std::initializer_list<std::uint8_t> bytes) {
  return Bytes(offset, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

TiffBuilder& TiffBuilder::Text(std::uint32_t offset, std::string_view text, bool terminate) {
  std::uint8_t* p = At(offset, text.size() + (terminate ? 1 : 0));
  std::memcpy(p, text.data(), text.size());
  if (terminate) p[text.size()] = 0;
  return *this;
}

TiffBuilder& TiffBuilder::U16(std::uint32_t offset, std::uint16_t value) {
  StoreU16(At(offset, 2), value);
  return *this;
}

TiffBuilder& TiffBuilder::U32(std::uint32_t offset, std::uint32_t value) {
  StoreU32(At(offset, 4), value);
  return *this;
}

TiffBuilder& TiffBuilder::Fill(std::uint32_t offset, std::uint32_t length, std::uint8_t value) {
  if (length > 0) std::memset(At(offset, length), value, length);
  return *this;
}

TiffBuilder& TiffBuilder::Junk(std::uint32_t offset, std::uint32_t length, std::uint32_t seed) {
  std::uint8_t* p = At(offset, length);
  // The odd multiplier gives different seeds different starting states modulo 2^32. The xorshift
  // steps below depend on nothing else, so a seed yields the same bytes on every run.
  std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  for (std::uint32_t i = 0; i < length; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    p[i] = static_cast<std::uint8_t>(state >> 24);
  }
  return *this;
}

TiffBuilder& TiffBuilder::MinSize(std::uint32_t size) {
  if (bytes_.size() < size) bytes_.resize(size, 0);
  return *this;
}

TiffBuilder& TiffBuilder::Truncate(std::uint32_t size) {
  // Nothing is cut yet: later writes still land in bytes_, and the last size given wins.
  truncateAt_ = size;
  return *this;
}

std::vector<std::uint8_t> TiffBuilder::Build() const {
  std::vector<std::uint8_t> out = bytes_;
  // A negative truncateAt_ means no cut, so 0 can ask for an empty file; a size beyond the end
  // changes nothing.
  if (truncateAt_ >= 0 && out.size() > static_cast<std::size_t>(truncateAt_)) {
    out.resize(static_cast<std::size_t>(truncateAt_));
  }
  return out;
}

const TiffBuilder& TiffBuilder::WriteTo(const std::filesystem::path& path) const {
  WriteFileBytes(path, Build());
  return *this;
}

void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // After a failed open this write does nothing and the stream stays failed, so the check below
  // reports that case too.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + path.string());
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test file " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t ReadU32At(std::span<const std::uint8_t> bytes, std::uint32_t offset) {
  if (!RangeFits(offset, 4, bytes.size())) throw std::out_of_range("ReadU32At past the end");
  return LoadU32(bytes.data() + offset);
}

std::uint16_t ReadU16At(std::span<const std::uint8_t> bytes, std::uint32_t offset) {
  if (!RangeFits(offset, 2, bytes.size())) throw std::out_of_range("ReadU16At past the end");
  return LoadU16(bytes.data() + offset);
}

TempDir::TempDir() {
  // A new folder of a random name, readable by its owner only (as mkdtemp
  // makes it); create_directory refuses a name that exists, so a name taken
  // meanwhile only costs another attempt.
  const std::filesystem::path root = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "mendora-test-%08x", static_cast<unsigned int>(random()));
    std::error_code ec;
    // A name in use and a real error both give false here, so either one leads to another attempt,
    // up to 100.
    if (std::filesystem::create_directory(root / name, ec)) {
      path_ = root / name;
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      return;
    }
  }
  throw std::runtime_error("cannot create a test folder in " + root.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable to remove them.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The folder is opened up before increment steps into it, so that its contents can be listed.
    // Links are passed over because permissions follows them and could change a target outside the
    // tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  // The iterator visits the contents but not path_ itself, which must be writable for its entries
  // to be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no defined order, so sorting makes the result comparable with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace mendora::test
