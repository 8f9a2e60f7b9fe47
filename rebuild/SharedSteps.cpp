// The steps that both repair levels run: header, IFD0 with its data, the
// Exif IFD, the thumbnail, the tail with its two patches, and closing.
#include <cstdint>

#include "io/OutputFile.h"
#include "io/SourceFile.h"
#include "rebuild/ParserShared.h"
#include "rebuild/RebuildWriter.h"
#include "tiff/Tags.h"
#include "thumbnail/Thumbnail.h"

namespace mendora {
bool RebuildWriter::WriteHeader() { return output_->Write(layout_->header, kTiffHeaderSize); }

// Output: IFD0's table at 8 with its pointers redirected, then IFD0's data
// from the source up to the Exif IFD, without the removedSpan bytes that
// start at subIfdOffset.
bool RebuildWriter::WriteIfd0() {
  const SourceLayout& plan = *layout_;
  IfdBlock ifd0;
  if (!ifd0.ReadAt(*source_, kIfd0Offset)) return Fail(ReasonId::kIfd0PastEnd);
  for (IfdEntry& entry : ifd0.entries) {
    if (entry.tag == tag::kSubIfds) entry.value = plan.privateRawIfdOffset;
    if (entry.tag == tag::kExifIfd) entry.value = plan.newExifOffset;
    if (entry.tag == tag::kGpsIfd) entry.value = plan.newGpsOffset;
  }
  ifd0.nextOffset = plan.newIfd1Offset;
  if (!ifd0.WriteTo(*output_)) return false;

  // The cut must lie within IFD0's data and end no later than where the Exif
  // IFD is planned: otherwise the copy lengths mean nothing, or the Exif IFD
  // could not start where IFD0 now points.
  const std::uint64_t dataStart = kIfd0Offset + ifd0.TableSize();
  if (plan.subIfdOffset < dataStart || plan.subIfdOffset > plan.exifOffset ||
      plan.subIfdOffset > plan.newExifOffset || plan.exifOffset > source_->Size()) {
    return Fail(ReasonId::kSubIfdOutsideIfd0Data);
  }
  if (!CopyFromSource(plan.subIfdOffset - dataStart, ReasonId::kIfd0DataPastEnd)) {
    return false;
  }
  // What lies between the cut and the Exif IFD: the r bytes in front of the
  // source's Exif IFD (r = newExifOffset - subIfdOffset; none in the usual
  // damaged layout, where the cut is the end of the PrintIM data).
  const std::uint32_t rest = plan.newExifOffset - plan.subIfdOffset;
  if (rest == 0) return true;
  if (rest > plan.exifOffset) return Fail(ReasonId::kSubIfdOutsideIfd0Data);
  source_->Seek(plan.exifOffset - rest);
  return CopyFromSource(rest, ReasonId::kIfd0DataPastEnd);
}

bool RebuildWriter::WriteExif() {
  const SourceLayout& plan = *layout_;
  if (!PadTo(plan.newExifOffset)) return false;
  IfdBlock exif;
  if (!exif.ReadAt(*source_, plan.exifOffset)) {
    return Fail(ReasonId::kExifPastEnd);
  }
  for (IfdEntry& entry : exif.entries) {
    if (entry.tag == tag::kMakerNote) {
      // The entry covers the MakerNote's directory and data; its 12-byte
      // header stays in front of them.
      entry.count -= kMakerNoteHeaderSize;
      entry.value = plan.newMakerNoteOffset + kMakerNoteHeaderSize;
    } else if (entry.tag == tag::kInteropIfd) {
      entry.count = 1;
      entry.value = plan.newInteropOffset;
    } else if (IsOutOfLine(entry)) {
      entry.value -= plan.removedSpan;
    }
  }
  if (exif.nextOffset != 0) exif.nextOffset -= plan.removedSpan;
  return exif.WriteTo(*output_) &&
         CopyFromSource(plan.exifDataSize, ReasonId::kExifDataPastEnd);
}

bool RebuildWriter::WriteThumbnail() {
  std::string_view reason;
  if (mendora::WriteThumbnail(*output_, *source_, layout_->thumbnailOffset,
                              layout_->thumbnailLength, &reason)) {
    return true;
  }
  return Fail(reason);
}

// Everything from the end of the new thumbnail on is the source at the same
// offsets; then the ZEM patch in the raw-image directory and the GPS patch in
// IFD0.
bool RebuildWriter::CopyTailAndPatch() {
  const SourceLayout& plan = *layout_;
  const std::uint64_t position = output_->Tell();
  if (position < source_->Size()) {
    source_->Seek(position);
    if (!CopyFromSource(source_->Size() - position, ReasonId::kSourceChanged)) {
      return false;
    }
  }
  if (plan.hasCfaPatternEntry) {
    if (!WritePatch16(plan.cfaPatternEntryPos, tag::kZemPatternReplacement)) return false;
    // The value field lies 8 bytes into the entry.
    if (plan.samplesPerPixelEntryPos != 0 &&
        !WritePatch32(std::uint64_t{plan.samplesPerPixelEntryPos} + 8, tag::kZemSamplesPerPixel)) {
      return false;
    }
  }
  if (plan.gpsEntryEmpty) {
    if (!WritePatch32(plan.gpsCountFieldPos, 1) || !WritePatch32(plan.gpsValueFieldPos, 0)) {
      return false;
    }
  }
  return true;
}

// The repaired file goes to stable storage before it is checked and named: a
// card pulled right after "Recovered." must still hold the whole repair.
bool RebuildWriter::Close() { return output_->Sync(progress_ != nullptr ? this : nullptr); }

}  // namespace mendora
