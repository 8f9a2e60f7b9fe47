#include "io/OutputFile.h"

// The platform-independent part of OutputFile: buffering, positioned writes
// through the hooks, copies and syncs. Creating, naming, closing and removing
// files are in io/posix/OutputFilePosix.cpp and
// io/windows/OutputFileWindows.cpp.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "io/PathRules.h"
#include "io/SourceFile.h"
#include "io/SystemFailure.h"
#include "io/WriteHooks.h"

namespace mendora {

OutputFile::OutputFile(FileToken file, std::filesystem::path path) noexcept
    : file_(file), path_(std::move(path)) {}

OutputFile::~OutputFile() {
  if (state_ != State::kNamed) {
    Discard();
  } else if (file_ != kNoFile) {
    (void)Flush();
    (void)CloseFile();
  }
}

OutputFile::PublishResult OutputFile::Publish() {
  // A staged file is named only once its pass into the folder is done.
  if (state_ == State::kNamed || failed_ || file_ == kNoFile || staged_ || !Flush()) {
    return PublishResult::kFailed;
  }
  const PublishResult result = GiveName();
  if (result != PublishResult::kPublished) return result;
  folder_.Sync();
  // From here on the file is an ordinary named one: this object no longer
  // removes it when it goes away.
  state_ = State::kNamed;
  ReleaseHiddenTemporary(hidden_);  // its descriptor is file_
  return result;
}

bool OutputFile::NameInstead(const std::filesystem::path& finalPath) {
  if (state_ == State::kNamed || !finalPath.has_filename() ||
      FolderOf(finalPath.native()) != FolderOf(path_.native())) {
    return false;
  }
  path_ = finalPath;
  return true;
}

std::unique_ptr<OutputFile> OutputFile::CreateForAppending(const std::filesystem::path& path,
                                                           std::string_view header) {
  // A name taken between the look and the naming is found by the next look.
  // A few tries, not two: on Windows the file that took the name may still
  // be held without sharing for the moment between its naming and its
  // reopening for appending.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (std::unique_ptr<OutputFile> existing = Create(path, Mode::kAppendExisting)) {
      return existing;
    }
    bool stagingFailed = false;
    std::unique_ptr<OutputFile> fresh = CreateUnpublished(path, 0666, &stagingFailed);
    if (!fresh && !stagingFailed) return nullptr;
    // A name given by claim is no name for a file that others add to: what
    // another program added to the empty claim in the instant before the
    // rename would be replaced. Such a folder takes the file in place, as
    // one that cannot name files that way at all; so does a folder whose
    // files are staged (a file that is only ever added to at its end needs
    // no stage, and one that could not be made is no reason to go without).
    if (fresh && !fresh->byClaim_ && !fresh->staged_) {
      if (!fresh->Write(header.data(), header.size()) || !fresh->Flush()) return nullptr;
      switch (fresh->Publish()) {
        case PublishResult::kPublished: {
          if (!fresh->Close()) return nullptr;
          std::unique_ptr<OutputFile> created = Create(path, Mode::kAppendExisting);
          // Ours, unless another batch added to it already in between.
          if (created) created->appending_ = created->position_ > header.size();
          return created;
        }
        case PublishResult::kNameTaken:
          continue;
        case PublishResult::kFailed:
          break;
      }
    }
    // The file system names no file that way: created in place, header
    // first; another program may add to it before the header is out.
    fresh.reset();
    std::unique_ptr<OutputFile> file = Create(path, Mode::kCreateOrAppend);
    if (!file || file->Appending()) return file;
    if (!file->Write(header.data(), header.size()) || !file->Flush()) {
      file->Discard();
      return nullptr;
    }
    return file;
  }
  return nullptr;
}

std::unique_ptr<SourceFile> OutputFile::OpenForReading() {
  if (file_ == kNoFile || staged_ || !Flush()) return nullptr;
  SystemError failure;
  std::unique_ptr<SourceFile> reader = SourceFile::FromToken(file_, failure);
  if (!reader) ThrowIfOutOfFileHandles(failure, path_);
  return reader;
}

bool OutputFile::Flush() {
  std::size_t done = 0;
  while (!failed_ && done < bufferLength_) {
    const std::int64_t n =
        CurrentWriteHooks().Pwrite(file_, buffer_.get() + done, bufferLength_ - done,
                                   append_ ? kAtEnd : bufferStart_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      stagingFailed_ = staged_;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  bufferLength_ = 0;
  bufferStart_ = position_;
  return !failed_;
}

bool OutputFile::Write(const void* data, std::size_t length) {
  if (failed_ || file_ == kNoFile || !TakesBytes()) return false;
  if (bufferLength_ > 0 && bufferStart_ + bufferLength_ != position_ && !Flush()) return false;
  if (bufferLength_ == 0) bufferStart_ = position_;
  if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
  const auto* in = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const std::size_t n = std::min(length, kBufferSize - bufferLength_);
    std::memcpy(buffer_.get() + bufferLength_, in, n);
    bufferLength_ += n;
    position_ += n;
    in += n;
    length -= n;
    if (bufferLength_ == kBufferSize && !Flush()) return false;
  }
  return true;
}

bool OutputFile::WriteZeros(std::uint64_t count) {
  static const std::vector<std::uint8_t> zeros(64 * 1024, 0);
  while (count > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
    if (!Write(zeros.data(), n)) return false;
    count -= n;
  }
  return !failed_;
}

bool OutputFile::Seek(std::uint64_t offset) {
  if (failed_ || file_ == kNoFile || append_ || !TakesBytes()) return false;
  if (!Flush()) return false;
  furthest_ = std::max(furthest_, position_);
  position_ = offset;
  bufferStart_ = offset;
  return true;
}

bool OutputFile::CopyFrom(SourceFile& source, std::uint64_t length) {
  if (failed_ || file_ == kNoFile || !TakesBytes() || source.Remaining() < length) return false;
  if (!Flush()) return false;
  // Bulk first: copy_file_range keeps the data in the kernel (as cp does).
  // It goes in pieces, and the disk starts writing each piece out while the
  // next one is copied, so the final Sync has little left to wait for.
  while (length > 0) {
    std::uint64_t inOffset = source.Tell();
    std::uint64_t outOffset = position_;
    const std::int64_t n = CurrentWriteHooks().CopyFileRange(
        source.file_, &inOffset, file_, &outOffset,
        static_cast<std::size_t>(std::min<std::uint64_t>(length, PieceAt(position_))));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // unsupported here, or the source ended early: finish below
    source.Seek(source.Tell() + static_cast<std::uint64_t>(n));
    position_ += static_cast<std::uint64_t>(n);
    bufferStart_ = position_;
    StartWriteback();
    length -= static_cast<std::uint64_t>(n);
  }
  if (length == 0) return true;
  // Through memory, in bounded pieces.
  constexpr std::size_t kPiece = 1024 * 1024;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kPiece)));
  while (length > 0) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    if (!source.ReadExact(buffer.data(), piece) || !Write(buffer.data(), piece)) return false;
    length -= piece;
    if (position_ >= writebackStart_ + kWritebackPiece) {
      if (!Flush()) return false;
      StartWriteback();
    }
  }
  return Flush();
}

std::uint64_t OutputFile::PieceAt(std::uint64_t offset) noexcept {
  // A piece ends on a multiple of kWritebackPiece. The first one is short when
  // the copy starts mid-way, so every later piece starts aligned: the system
  // copies and writes out aligned runs markedly faster (about a third, for a
  // tail that starts a few kilobytes into the file).
  return kWritebackPiece - offset % kWritebackPiece;
}

bool OutputFile::Sync(SyncProgress* progress) {
  if (failed_ || file_ == kNoFile || !Flush()) return false;
  if (staged_ && !PassStage(progress)) return false;
  if (progress != nullptr) {
    // Bytes are only ever written from the position, which only a Seek
    // moves back: the file ends at the furthest it has stood.
    const std::uint64_t size = std::max(furthest_, position_);
    if (size > kSyncPiece && !WriteOutPieces(size, *progress)) {
      failed_ = true;
      return false;
    }
  }
  if (CurrentWriteHooks().Fsync(file_) != 0) failed_ = true;
  return !failed_;
}

// The stage holds the whole copy, patches in place. The folder's file system
// sees it as a plain copy would: writes from the first byte to the last,
// each starting where the one before ended (pieces of the buffer's size, so
// unless the system takes less each starts on a multiple of 256 KiB, a
// cluster boundary whatever the cluster size). Nothing is ever written
// back, so nothing can land where it was not written. The read-back that
// checks every repair then reads the copy in its folder. Why a stage rather
// than holding patches back: a repair patches bytes it copied long before
// (hundreds of MB may lie between), so only the whole copy, kept somewhere
// that takes patches, lets the folder get every byte in order; and memory
// stays bounded by the buffer.
bool OutputFile::PassStage(SyncProgress* progress) {
  SystemError failure;
  const std::unique_ptr<SourceFile> stage = SourceFile::FromToken(file_, failure);
  if (!stage) {
    ThrowIfOutOfFileHandles(failure, path_);
    failed_ = stagingFailed_ = true;
    return false;
  }
  if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
  const FileToken copy = hidden_.fd;
  WriteHooks& hooks = CurrentWriteHooks();
  for (std::uint64_t at = 0; at < stage->Size();) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(stage->Size() - at, kBufferSize));
    if (!stage->ReadExact(buffer_.get(), piece)) {
      failed_ = stagingFailed_ = true;
      return false;
    }
    for (std::size_t done = 0; done < piece;) {
      const std::int64_t n = hooks.Pwrite(copy, buffer_.get() + done, piece - done, at + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    at += piece;
    // Pieces of the buffer's size meet every multiple of kSyncPiece.
    static_assert(kSyncPiece % kBufferSize == 0);
    if (progress != nullptr && at % kSyncPiece == 0 && at < stage->Size()) {
      progress->Synced(SyncProgress::Stage::kPass, at, stage->Size());
    }
  }
  // The stage never had a name: closed, it is gone.
  (void)CloseFile();
  file_ = copy;
  staged_ = false;
  passed_ = true;
  return true;
}

bool OutputFile::Close() {
  if (file_ == kNoFile) return !failed_;
  const bool flushed = Flush();
  const bool closed = CloseFile();
  file_ = kNoFile;
  if (!closed) failed_ = true;
  // A stage that was never passed onto its folder is gone with its bytes.
  if (staged_) {
    staged_ = false;
    failed_ = true;
  }
  return flushed && closed && !failed_;
}

void SyncFolderOf(const std::filesystem::path& path) { Folder::Of(path).Sync(); }

}  // namespace mendora
