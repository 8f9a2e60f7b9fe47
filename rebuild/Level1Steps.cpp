// The level-1 steps: the MakerNote, the GPS IFD, the interoperability IFD and
// IFD1 are carried over from the source, each moved to its planned offset
// with the offsets inside it shifted by the distance it moved (the
// MakerNote's only where they name its own bytes).
#include <cstdint>

#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "rebuild/ParserShared.h"
#include "rebuild/RebuildWriter.h"
#include "tiff/Tags.h"

namespace mendora {

bool RebuildWriter::ReadRelocatedMakerNote(std::span<std::uint8_t, 12> header,
                                           IfdBlock& directory) {
  const SourceLayout& plan = *layout_;
  if (!PadTo(plan.newMakerNoteOffset)) return false;
  source_->Seek(plan.makerNoteOffset);
  if (!source_->ReadExact(header.data(), header.size()) || !directory.ReadFrom(*source_)) {
    return Fail(ReasonId::kMakerNotePastEnd);
  }
  kept_.makerNoteDirectory = std::uint64_t{plan.newMakerNoteOffset} + kMakerNoteHeaderSize;
  kept_.makerNoteEntries = RelocateMakerNote(directory, plan.makerNoteOffset,
                                             plan.makerNoteBlockSize, plan.newMakerNoteOffset);
  return true;
}

// Output: the 12 header bytes, the directory, its data. Offsets inside the
// MakerNote count from the start of the file, so those that name its own
// bytes move with the block; those that name bytes elsewhere keep their
// values.
bool RebuildWriter::WriteMakerNote() {
  const SourceLayout& plan = *layout_;
  std::uint8_t header[kMakerNoteHeaderSize];
  IfdBlock directory;
  if (!ReadRelocatedMakerNote(header, directory)) return false;
  return output_->Write(header, sizeof header) && directory.WriteTo(*output_) &&
         CopyFromSource(plan.makerNoteDataSize, ReasonId::kMakerNotePastEnd);
}

bool RebuildWriter::WriteGps() {
  const SourceLayout& plan = *layout_;
  if (plan.newGpsOffset == 0) return true;  // no GPS IFD, or an empty pointer entry
  if (!PadTo(plan.newGpsOffset)) return false;
  IfdBlock gps;
  if (!gps.ReadAt(*source_, plan.gpsOffset)) return Fail(ReasonId::kGpsPastEnd);
  ShiftBlock(gps, plan.gpsOffset - plan.newGpsOffset);
  return gps.WriteTo(*output_) &&
         CopyFromSource(plan.gpsDataSize, ReasonId::kGpsDataPastEnd);
}

// The interoperability IFD's entries stay as they are (its values are
// inline); only its next offset follows the span removed in front of it.
// A table shorter than its slot is followed by zeros from IFD1's padding.
bool RebuildWriter::WriteInterop() {
  const SourceLayout& plan = *layout_;
  if (!PadTo(plan.newInteropOffset)) return false;
  IfdBlock interop;
  if (!interop.ReadAt(*source_, plan.interopOffset)) {
    return Fail(ReasonId::kInteropPastEnd);
  }
  if (interop.nextOffset != 0) interop.nextOffset -= plan.removedSpan;
  return interop.WriteTo(*output_);
}

// IFD1 names the thumbnail area as planned (possibly moved up and shortened);
// its other offsets move with the block. The old thumbnail is not copied.
bool RebuildWriter::WriteIfd1() {
  const SourceLayout& plan = *layout_;
  if (!PadTo(plan.newIfd1Offset)) return false;
  IfdBlock ifd1;
  if (!ifd1.ReadAt(*source_, plan.ifd1Offset)) return Fail(ReasonId::kIfd1PastEnd);
  const std::uint32_t distance = plan.ifd1Offset - plan.newIfd1Offset;
  for (IfdEntry& entry : ifd1.entries) {
    if (entry.tag == tag::kJpegOffset) {
      entry.value = plan.thumbnailOffset;
    } else if (entry.tag == tag::kJpegLength) {
      entry.value = plan.thumbnailLength;
    } else if (IsOutOfLine(entry)) {
      entry.value -= distance;
    }
  }
  if (ifd1.nextOffset != 0) ifd1.nextOffset -= distance;
  return ifd1.WriteTo(*output_) &&
         CopyFromSource(plan.ifd1DataSize, ReasonId::kIfd1DataPastEnd);
}

}  // namespace mendora
