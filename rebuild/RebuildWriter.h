#pragma once
// Writes a repaired copy by a plan. The writer reads the source (the open
// file it is given, never opened again),
// the output (unpublished: it has no name, or only a hidden one, until
// Publish) and the SourceLayout; each step appends one region of the output
// in file order, at the position the plan gives it, and reports success or
// failure. The drivers run the steps (RebuildDriver.h), then Verify and
// Publish.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "io/OutputFile.h"

#include "tiff/IfdBlock.h"
#include "resources/Reasons.h"
#include "rebuild/RebuildProgress.h"
#include "rebuild/RepairCheck.h"
#include "rebuild/RepairSource.h"
#include "rebuild/SourceLayout.h"

namespace mendora {

class OutputFile;
class SourceFile;

class RebuildWriter final : private SyncProgress {
 public:
  RebuildWriter();
  ~RebuildWriter() override;
  RebuildWriter(const RebuildWriter&) = delete;
  RebuildWriter& operator=(const RebuildWriter&) = delete;

  // Creates the output unpublished in the folder of `outputPath`, with the
  // source's read and write permission bits (limited by the umask): nothing
  // that exists under the output path (file, folder, link) is ever opened or
  // changed, and an output path equal to the source's path is refused. Takes
  // the layout; reads `source.file`, which must outlive the writer.
  [[nodiscard]] bool Open(const std::filesystem::path& outputPath, RepairSource source,
                          std::unique_ptr<SourceLayout> layout);

  // Told as the repair goes on, through all its stages (see
  // rebuild/RebuildProgress.h); null: nobody listens. After Open.
  void SetProgress(RebuildProgress* progress) noexcept;

  // Appends zero bytes up to the planned `offset`. Fails when the output
  // already stands beyond it: the block would not start where the directories
  // that name it point.
  [[nodiscard]] bool PadTo(std::uint32_t offset);

  // Steps shared by both levels.
  [[nodiscard]] bool WriteHeader();
  [[nodiscard]] bool WriteIfd0();
  [[nodiscard]] bool WriteExif();
  [[nodiscard]] bool WriteThumbnail();
  [[nodiscard]] bool CopyTailAndPatch();
  // The last step: every byte of the output on stable storage (the pass of
  // a staged copy and the write-out are told to the progress).
  [[nodiscard]] bool Close();

  // After the last step: reads the output back (rebuild/RepairCheck.h).
  // Empty when it is sound, else what is wrong with it; a sound one is the
  // end of the repair's progress (done = total). A copy that cannot
  // be read back, or whose reading fails in the system, is the
  // destination's failure (OutputFailed).
  [[nodiscard]] std::string_view Verify();
  // Gives the output its name; a name taken meanwhile is refused, never
  // replaced. Afterwards the writer no longer removes the output.
  [[nodiscard]] OutputFile::PublishResult Publish();
  // Before Publish: the output is to take `outputPath` instead, in the same
  // folder. Refused (false, nothing changed) for a name elsewhere and for the
  // source's own path, as Open refuses them.
  [[nodiscard]] bool NameInstead(const std::filesystem::path& outputPath);
  // The name Publish gives the output (or gave it).
  [[nodiscard]] const std::filesystem::path& OutputPath() const noexcept { return outputPath_; }

  // Level-1 steps: blocks carried over from the source.
  [[nodiscard]] bool WriteMakerNote();
  [[nodiscard]] bool WriteGps();
  [[nodiscard]] bool WriteInterop();
  [[nodiscard]] bool WriteIfd1();

  // Level-2 steps: blocks rebuilt.
  [[nodiscard]] bool WritePatchedMakerNote();
  [[nodiscard]] bool WriteNewInterop();
  [[nodiscard]] bool WriteNewIfd1();

  // Patches the level-2 MakerNote data block in place (`makerNote` already
  // relocated). Fails when a needed entry is missing, the style index is out
  // of range, or a patch would fall outside the data block (as the value of
  // an entry that kept the source's value does: it lies outside the block).
  [[nodiscard]] bool PatchMakerNoteData(const IfdBlock& makerNote, std::span<std::uint8_t> data,
                                        std::uint32_t newMakerNoteOffset) const;
  // Builds the level-2 IFD1 from IFD0's entries and the strings they name;
  // `data` receives the bytes that follow its table.
  [[nodiscard]] bool BuildIfd1(IfdBlock& ifd1, const IfdBlock& ifd0, std::uint32_t newIfd1Offset,
                               std::vector<std::uint8_t>& data);

  // Pushes buffered output bytes to the file, so that a failing write fails
  // the step that wrote the bytes rather than a later one.
  [[nodiscard]] bool Flush();

  // Records why the step in hand fails and returns false, for
  // `return Fail(ReasonId::k...)` in the steps; the thumbnail step gives its
  // own text (see thumbnail/Thumbnail.h).
  bool Fail(ReasonId reason) const noexcept { return Fail(ReasonEnglish(reason)); }
  bool Fail(std::string_view reason) const noexcept {
    failure_ = reason;
    return false;
  }
  // The reason the last failing step gave; empty when it gave none (a
  // failed write).
  [[nodiscard]] std::string_view Failure() const noexcept { return failure_; }

  // The output refused a write, a sync or its close: the failure in hand is
  // the destination's, not the source's.
  // The output refused its bytes, or reading them back failed in the
  // system (the destination's failure, not the source's).
  [[nodiscard]] bool OutputFailed() const noexcept {
    return readBackFailed_ || (output_ && output_->Failed());
  }
  // The output could not be had, or failed, for the place where a copy for
  // a folder that misplaces patched bytes is put together first (the
  // system's temporary folder, io/OutputFile.h): still the destination's
  // failure.
  [[nodiscard]] bool StagingFailed() const noexcept {
    return stagingFailed_ || (output_ && output_->StagingFailed());
  }

  // Drops the output, which never had its name: a failed repair leaves no
  // half-written file behind.
  void Discard() noexcept;

  [[nodiscard]] const SourceLayout& Layout() const noexcept { return *layout_; }

 private:
  // The start of both MakerNote steps: pads the output to the planned place,
  // reads the 12-byte header and the directory after it, and moves the
  // directory's offsets with the block (RelocateMakerNote), noting the
  // entries that kept their values. The source then stands at its data.
  [[nodiscard]] bool ReadRelocatedMakerNote(std::span<std::uint8_t, 12> header,
                                            IfdBlock& directory);
  // Copies `length` bytes from the source's position to the output's, in
  // bounded chunks. Fails with the reason `pastEnd` before writing when the
  // source does not hold them.
  [[nodiscard]] bool CopyFromSource(std::uint64_t length, ReasonId pastEnd);
  [[nodiscard]] bool WritePatch16(std::uint64_t position, std::uint16_t value);
  [[nodiscard]] bool WritePatch32(std::uint64_t position, std::uint32_t value);
  // The output's Sync tells of its pass and write-out here.
  void Synced(Stage stage, std::uint64_t done, std::uint64_t total) noexcept override;
  // Tells the progress that stage `stage` (0 the copy, 1 and on as
  // RebuildProgress.h lists them) has come `done` of its `whole`; kept
  // below the total until Verify passes, and never below a report before.
  void Tell(std::uint64_t stage, std::uint64_t done, std::uint64_t whole) noexcept;

  std::unique_ptr<SourceLayout> layout_;
  std::unique_ptr<OutputFile> output_;
  SourceFile* source_ = nullptr;  // not owned
  std::filesystem::path sourcePath_;  // lexically normal, for NameInstead
  std::filesystem::path outputPath_;
  RebuildProgress* progress_ = nullptr;
  std::uint64_t stageBytes_ = 0;     // what each stage counts: the source's size
  std::uint64_t progressTotal_ = 0;  // stageBytes_ times the stages
  std::uint64_t progressStages_ = 2;
  std::uint64_t progressDone_ = 0;   // the last report's
  bool progressTold_ = false;
  bool published_ = false;
  bool readBackFailed_ = false;
  bool stagingFailed_ = false;  // Open found no stage to be had
  mutable std::string_view failure_;  // set by the const patch step too
  KeptValues kept_;  // what the steps left as the source had it, for Verify
};

// Every out-of-line value and a non-zero next offset of `directory` move down
// by `distance` (wrapping), for a block that moves from S to S - distance.
void ShiftBlock(IfdBlock& directory, std::uint32_t distance) noexcept;

// True when `entry`'s values lie whole inside the `size` bytes from `start`,
// measured by their true size (type::ValueSize times the count) in 64 bits, so
// that no wrap brings a value from outside back in. False for a type without
// a size.
[[nodiscard]] bool ValueLiesInside(const IfdEntry& entry, std::uint64_t start,
                                   std::uint64_t size) noexcept;

// Moves the MakerNote's directory with its block of `size` bytes from `start`
// to `newStart`: an out-of-line value that lies inside the block moves with
// it; one that lies outside names bytes that are not part of the block and
// keeps the source's value; a non-zero next offset moves by the distance.
// Returns the indices of the entries that kept their values, ascending.
[[nodiscard]] std::vector<std::uint32_t> RelocateMakerNote(IfdBlock& directory,
                                                           std::uint32_t start, std::uint32_t size,
                                                           std::uint32_t newStart);

// The level-2 interoperability IFD: "R03" index and version "0100".
[[nodiscard]] IfdBlock BuildInteropIfd();

}  // namespace mendora
