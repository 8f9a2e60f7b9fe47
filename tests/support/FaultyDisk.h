#pragma once
// A disk that fails on demand, through the write hooks every created file
// uses. Files whose path ends with the spared suffix are not affected, so a
// repair's output (which has no name while it is written) can fail while the
// run log beside it is written normally. A new run log's byte-order mark,
// written while it has no name yet, is always spared (IsRunLogHeader).

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "io/HiddenTemporary.h"
#include "io/WriteHooks.h"

namespace mendora::test {

// The byte-order mark a new run log gets while it has no name yet (its
// only write before it is named, to a file with no name or a hidden
// temporary): FaultyDisk never affects it, so that the run log's writes
// count alike on every platform.
[[nodiscard]] inline bool IsRunLogHeader(const void* data, std::size_t length) {
  static constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
  return length == sizeof kByteOrderMark &&
         std::equal(kByteOrderMark, kByteOrderMark + sizeof kByteOrderMark,
                    static_cast<const unsigned char*>(data));
}

enum class FaultKind {
  kNoSpace,      // the first `at` bytes are written (the last write falls short), then ENOSPC
  kStalled,      // the first `at` bytes are written, then every write makes no progress (0)
  kIoErrorCall,  // the `at`-th write call (from 1) fails with EIO
  kFsync,        // every write succeeds; fsync fails with EIO
  kShortWrites,  // every write stores at most `at` bytes; nothing fails
};

struct WriteFault {
  FaultKind kind = FaultKind::kNoSpace;
  std::uint64_t at = 0;
};

class FaultyDisk : public WriteHooks {
 public:
  explicit FaultyDisk(WriteFault fault, std::string sparedSuffix = "")
      : fault_(fault), spared_(std::move(sparedSuffix)) {}

  std::int64_t Pwrite(FileToken fd, const void* data, std::size_t length,
                      std::uint64_t offset) override {
    if (!Affects(fd) || IsSparedLogHeader(data, length)) {
      return WriteHooks::Pwrite(fd, data, length, offset);
    }
    ++calls_;
    switch (fault_.kind) {
      case FaultKind::kNoSpace:
      case FaultKind::kStalled: {
        if (written_ >= fault_.at) {
          if (fault_.kind == FaultKind::kStalled) return 0;
          errno = ENOSPC;
          return -1;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, fault_.at - written_));
        return Count(WriteHooks::Pwrite(fd, data, n, offset));
      }
      case FaultKind::kIoErrorCall:
        if (calls_ == fault_.at) {
          errno = EIO;
          return -1;
        }
        break;
      case FaultKind::kShortWrites:
        return Count(WriteHooks::Pwrite(fd, data, static_cast<std::size_t>(std::min<std::uint64_t>(length, fault_.at)), offset));
      case FaultKind::kFsync:
        break;
    }
    return Count(WriteHooks::Pwrite(fd, data, length, offset));
  }

  int Fsync(FileToken fd) override {
    if (fault_.kind == FaultKind::kFsync && Affects(fd)) {
      errno = EIO;
      return -1;
    }
    return WriteHooks::Fsync(fd);
  }

  // Write calls and bytes that reached the affected files.
  [[nodiscard]] std::uint64_t Calls() const noexcept { return calls_; }
  [[nodiscard]] std::uint64_t Written() const noexcept { return written_; }

 private:
  static bool IsSparedLogHeader(const void* data, std::size_t length) {
    return IsRunLogHeader(data, length);
  }
  bool Affects(FileToken fd) const {
    if (spared_.empty()) return true;
    // The file's current path, in the system's characters; the suffix is
    // ASCII, so comparing it character by character is enough.
    const std::filesystem::path::string_type path = CurrentPathOf(fd).native();
    if (path.empty() || path.size() < spared_.size()) return true;
    return !std::equal(spared_.begin(), spared_.end(), path.end() - static_cast<std::ptrdiff_t>(spared_.size()),
                       [](char a, std::filesystem::path::value_type b) {
                         return static_cast<std::filesystem::path::value_type>(a) == b;
                       });
  }
  std::int64_t Count(std::int64_t n) {
    if (n > 0) written_ += static_cast<std::uint64_t>(n);
    return n;
  }

  WriteFault fault_;
  std::string spared_;
  std::uint64_t calls_ = 0;
  std::uint64_t written_ = 0;
};

// FAT32 through fusefat's experimental write support, as far as a copy is
// concerned: a write to a hidden temporary (the copy in its folder, or the
// probe's file) that starts before the end of the write just before it, in
// the cluster where that one ended, lands elsewhere (on a card of 512-byte
// clusters, 2048 bytes and then a patch at 1600 put the patch at 1984; a
// patch at 1000 and then one at 900 put the second at 614): here 286 bytes
// further back, or as far forward where there is no room back. A write that
// starts where the one before ended, or in another cluster, lands where it
// is made, as there. Every other file (a stage in the temporary folder)
// keeps its bytes where they are written. It keeps the writes each hidden
// temporary got, in order, by its path.
class PatchMisplacer {
 public:
  static constexpr std::uint64_t kCluster = 512;
  static constexpr std::uint64_t kAside = 286;
  struct Written {
    std::uint64_t offset;
    std::size_t length;
  };

  // Where a write of `length` bytes at `offset` to `file` lands.
  [[nodiscard]] std::uint64_t WhereItLands(FileToken file, std::uint64_t offset,
                                           std::size_t length) {
    const std::filesystem::path path = CurrentPathOf(file);
    if (offset == kAtEnd || length == 0 || !IsHiddenTemporaryName(path.filename().c_str())) {
      return offset;
    }
    std::vector<Written>& before = writes_[path];
    std::uint64_t at = offset;
    if (!before.empty()) {
      const std::uint64_t end = before.back().offset + before.back().length;
      if (offset < end && offset / kCluster == (end - 1) / kCluster) {
        at = offset >= kAside ? offset - kAside : offset + kAside;
      }
    }
    before.push_back({offset, length});
    return at;
  }
  // The writes that went to the hidden temporary at `path`, in order.
  [[nodiscard]] const std::vector<Written>& WritesTo(const std::filesystem::path& path) {
    return writes_[path];
  }
  // Every hidden temporary written to, with the writes it got.
  [[nodiscard]] const std::map<std::filesystem::path, std::vector<Written>>& Writes() const {
    return writes_;
  }

 private:
  std::map<std::filesystem::path, std::vector<Written>> writes_;
};

#if !defined(_WIN32)
// FAT32 and exFAT through FUSE: no files without a name, no rename that
// refuses an existing name, no links. A copy is named by claim there.
class FatThroughFuse : public WriteHooks {
 public:
  FileToken OpenUnnamed(FileToken, unsigned int) override {
    errno = EOPNOTSUPP;
    return kNoFile;
  }
  int RenameNoReplace(FileToken, FileToken, const NativeChar*, FileToken,
                      const NativeChar*) override {
    errno = EINVAL;
    return -1;
  }
  int LinkAt(FileToken, const NativeChar*, FileToken, const NativeChar*, int) override {
    errno = EPERM;
    return -1;
  }
};

// FAT32 through fusefat's experimental write support, as a whole repair
// meets it: as FatThroughFuse, and patched writes to hidden temporaries
// misplaced as PatchMisplacer does, with no range copied in the kernel, so
// that every byte passes the misplacer. A folder's probe finds that it
// misplaces patches, so its copies are staged in the temporary folder (see
// ScopedStageFolder, tests/support/StageFolder.h).
class MisplacingFatDisk : public FatThroughFuse {
 public:
  std::int64_t Pwrite(FileToken fd, const void* data, std::size_t length,
                      std::uint64_t offset) override {
    return WriteHooks::Pwrite(fd, data, length, misplacer.WhereItLands(fd, offset, length));
  }

  PatchMisplacer misplacer;
};
#endif

// A disk on which the process ends (_exit(kCrashedExit)) right before the
// write, copy, sync, link, rename or claim numbered `crashAt` (from 1; 0:
// never), as a kill or a power cut would end it there. It can also refuse
// files with no name, as a file system without O_TMPFILE does, and besides
// (`onlyReplacingRenames`) renames that refuse an existing name (EINVAL)
// and links (EPERM), as FAT32 and exFAT through FUSE do: names are given by
// claim there. With `misplacesPatches`, it misplaces patched writes to
// hidden temporaries as PatchMisplacer does (copies are staged then), and
// copies no range in the kernel, so that every byte passes the misplacer.
// For forked children only.
class CrashingDisk : public WriteHooks {
 public:
  static constexpr int kCrashedExit = 77;
  CrashingDisk(long crashAt, bool refuseUnnamed = false, bool onlyReplacingRenames = false,
               bool misplacesPatches = false)
      : left_(crashAt), refuseUnnamed_(refuseUnnamed || onlyReplacingRenames),
        onlyReplacingRenames_(onlyReplacingRenames), misplacesPatches_(misplacesPatches) {}

  std::int64_t Pwrite(FileToken fd, const void* data, std::size_t length,
                      std::uint64_t offset) override {
    Tick();
    if (misplacesPatches_) offset = misplacer_.WhereItLands(fd, offset, length);
    return WriteHooks::Pwrite(fd, data, length, offset);
  }
  int Fsync(FileToken fd) override {
    Tick();
    return WriteHooks::Fsync(fd);
  }
  std::int64_t CopyFileRange(FileToken in, std::uint64_t* inOffset, FileToken out,
                             std::uint64_t* outOffset, std::size_t length) override {
    Tick();
    // Every byte through Pwrite, where the misplacer sees it.
    if (misplacesPatches_) return WriteHooks::CopyFileRange(in, inOffset, out, outOffset, length);
    return SystemWriteHooks().CopyFileRange(in, inOffset, out, outOffset, length);
  }
  FileToken OpenUnnamed(FileToken folderFd, unsigned int mode) override {
    if (refuseUnnamed_) {
      errno = EOPNOTSUPP;
      return kNoFile;
    }
    return WriteHooks::OpenUnnamed(folderFd, mode);
  }
  int LinkAt(FileToken a, const NativeChar* b, FileToken c, const NativeChar* d,
             int flags) override {
    Tick();
    if (onlyReplacingRenames_) {
      errno = EPERM;
      return -1;
    }
    return WriteHooks::LinkAt(a, b, c, d, flags);
  }
  int RenameNoReplace(FileToken f, FileToken a, const NativeChar* b, FileToken c,
                      const NativeChar* d) override {
    Tick();
    if (onlyReplacingRenames_) {
      errno = EINVAL;
      return -1;
    }
    return WriteHooks::RenameNoReplace(f, a, b, c, d);
  }
  int RenameReplace(FileToken a, const NativeChar* b, FileToken c, const NativeChar* d) override {
    Tick();
    return WriteHooks::RenameReplace(a, b, c, d);
  }
#if !defined(_WIN32)
  FileToken CreateClaim(FileToken folder, const NativeChar* name) override {
    Tick();
    return WriteHooks::CreateClaim(folder, name);
  }
#endif

 private:
  void Tick() {
    if (left_ > 0 && --left_ == 0) std::_Exit(kCrashedExit);
  }
  long left_;
  bool refuseUnnamed_;
  bool onlyReplacingRenames_;
  bool misplacesPatches_;
  PatchMisplacer misplacer_;
};

}  // namespace mendora::test
