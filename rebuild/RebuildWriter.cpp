#include "rebuild/RebuildWriter.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "io/LittleEndian.h"
#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "rebuild/RepairCheck.h"
#include "tiff/Tags.h"

namespace mendora {
RebuildWriter::RebuildWriter() = default;

// A writer destroyed before a successful Publish did not finish its repair
// (a step failed, or an exception unwound): its output goes with it.
RebuildWriter::~RebuildWriter() { Discard(); }

bool RebuildWriter::Open(const std::filesystem::path& outputPath, RepairSource source,
                         std::unique_ptr<SourceLayout> layout) {
  if (!layout || outputPath.lexically_normal() == source.path.lexically_normal()) return false;
  std::unique_ptr<OutputFile> output =
      OutputFile::CreateUnpublished(outputPath, source.file.PermissionBits(), &stagingFailed_);
  if (!output) return false;
  source_ = &source.file;
  sourcePath_ = source.path.lexically_normal();
  outputPath_ = outputPath;
  output_ = std::move(output);
  layout_ = std::move(layout);
  return true;
}

void RebuildWriter::SetProgress(RebuildProgress* progress) noexcept {
  progress_ = progress;
  progressDone_ = 0;
  progressTold_ = false;
  if (!output_ || !source_) return;
  // The copy, the pass (staged only) and the write-out, each as the
  // source's size; a size too large to count three times is counted less.
  progressStages_ = output_->Staged() ? 3 : 2;
  stageBytes_ = std::min(source_->Size(), UINT64_MAX / 3);
  progressTotal_ = stageBytes_ * progressStages_;
}

void RebuildWriter::Tell(std::uint64_t stage, std::uint64_t done, std::uint64_t whole) noexcept {
  if (progress_ == nullptr || progressTotal_ == 0) return;
  // This stage's share of stageBytes_, in floating point: done * stageBytes_
  // may not fit in 64 bits.
  const std::uint64_t share =
      whole == 0 || done >= whole
          ? stageBytes_
          : static_cast<std::uint64_t>(static_cast<double>(done) / static_cast<double>(whole) *
                                       static_cast<double>(stageBytes_));
  const std::uint64_t reached =
      std::min(stage * stageBytes_ + std::min(share, stageBytes_), progressTotal_ - 1);
  if (progressTold_ && reached <= progressDone_) return;
  progressTold_ = true;
  progressDone_ = std::max(progressDone_, reached);
  progress_->Advanced(progressDone_, progressTotal_);
}

void RebuildWriter::Synced(Stage stage, std::uint64_t done, std::uint64_t total) noexcept {
  // The write-out comes after the pass when there is one.
  Tell(stage == Stage::kPass ? 1 : progressStages_ - 1, done, total);
}

bool RebuildWriter::PadTo(std::uint32_t offset) {
  const std::uint64_t position = output_->Tell();
  if (position > offset) return Fail(ReasonId::kBlocksOverlap);
  return output_->WriteZeros(offset - position);
}

bool RebuildWriter::CopyFromSource(std::uint64_t length, ReasonId pastEnd) {
  if (source_->Remaining() < length) return Fail(pastEnd);
  if (progress_ == nullptr) return output_->CopyFrom(*source_, length);
  // In pieces, so that a listener hears of a large copy while it runs.
  constexpr std::uint64_t kProgressPiece = 8 * 1024 * 1024;
  while (length > 0) {
    const std::uint64_t piece = std::min(length, kProgressPiece);
    if (!output_->CopyFrom(*source_, piece)) return false;
    length -= piece;
    Tell(0, output_->Tell(), source_->Size());
  }
  return true;
}

// Leaves the output position behind the patched bytes, so a caller that goes on appending must
// seek back first.
bool RebuildWriter::WritePatch16(std::uint64_t position, std::uint16_t value) {
  std::uint8_t bytes[2];
  StoreU16(bytes, value);
  return output_->Seek(position) && output_->Write(bytes, sizeof bytes);
}

bool RebuildWriter::WritePatch32(std::uint64_t position, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreU32(bytes, value);
  return output_->Seek(position) && output_->Write(bytes, sizeof bytes);
}

bool RebuildWriter::Flush() { return !output_ || output_->Flush(); }

std::string_view RebuildWriter::Verify() {
  constexpr std::string_view kNoReadBack = ReasonEnglish(ReasonId::kCannotReadBack);
  const std::unique_ptr<SourceFile> written = output_->OpenForReading();
  if (!written) {
    readBackFailed_ = true;
    return kNoReadBack;
  }
  const std::string_view fault = FindRepairFault(*written, kept_);
  // A read that failed in the system says nothing of what was written.
  if (written->ReadFailure()) {
    readBackFailed_ = true;
    return kNoReadBack;
  }
  // Checked: the repair's work is done but for its name.
  if (fault.empty() && progress_ != nullptr && progressTotal_ > 0) {
    progressDone_ = progressTotal_;
    progress_->Advanced(progressTotal_, progressTotal_);
  }
  return fault;
}

OutputFile::PublishResult RebuildWriter::Publish() {
  const OutputFile::PublishResult result = output_->Publish();
  if (result == OutputFile::PublishResult::kPublished) {
    // Set before the output is released, so that Discard leaves the named file alone. After any
    // other result the output is kept, ready for NameInstead.
    published_ = true;
    (void)output_->Close();  // its bytes were synced before it got its name
    output_.reset();
    source_ = nullptr;
  }
  return result;
}

bool RebuildWriter::NameInstead(const std::filesystem::path& outputPath) {
  if (!output_ || published_ || outputPath.lexically_normal() == sourcePath_ ||
      !output_->NameInstead(outputPath)) {
    return false;
  }
  outputPath_ = outputPath;
  return true;
}

void RebuildWriter::Discard() noexcept {
  if (output_ && !published_) output_->Discard();
  output_.reset();
  source_ = nullptr;
}

void ShiftBlock(IfdBlock& directory, std::uint32_t distance) noexcept {
  for (IfdEntry& entry : directory.entries) {
    // A value stored in the entry itself is data, not an offset, and must not be shifted.
    if (IsOutOfLine(entry)) entry.value -= distance;
  }
  if (directory.nextOffset != 0) directory.nextOffset -= distance;
}

bool ValueLiesInside(const IfdEntry& entry, std::uint64_t start, std::uint64_t size) noexcept {
  const std::optional<std::uint32_t> unit = type::ValueSize(entry.type);
  // A type of unknown size cannot be measured and counts as lying outside.
  if (!unit || entry.value < start) return false;
  return RangeFits(entry.value - start, std::uint64_t{*unit} * entry.count, size);
}

std::vector<std::uint32_t> RelocateMakerNote(IfdBlock& directory, std::uint32_t start,
                                             std::uint32_t size, std::uint32_t newStart) {
  // Unsigned wrapping also covers a move to a higher offset: from 1000 to 1200 the distance wraps,
  // and subtracting it turns 1040 into 1240.
  const std::uint32_t distance = start - newStart;
  std::vector<std::uint32_t> kept;
  for (std::uint32_t i = 0; i < directory.Count(); ++i) {
    IfdEntry& entry = directory.entries[i];
    if (!IsOutOfLine(entry)) continue;
    if (ValueLiesInside(entry, start, size)) {
      entry.value -= distance;
    } else {
      // The value still names its place in the source; the caller gets the entry's index to deal
      // with it.
      kept.push_back(i);
    }
  }
  if (directory.nextOffset != 0) directory.nextOffset -= distance;
  return kept;
}

}  // namespace mendora
