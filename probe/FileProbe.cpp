#include "probe/FileProbe.h"

#include <system_error>

#include "io/SourceFile.h"
#include "resources/Reasons.h"

namespace mendora {
namespace {

// The first 8 bytes of a level-1 IFD1:
//   b0 b1  entry count, at most 16
//   b2 b3  first tag 254 (NewSubfileType)
//   b4 b5  field type 4 (LONG)
//   b6 b7  low 16 bits of the count: 1
// Only these 8 bytes are read, so the upper half of the count is never seen.
constexpr std::size_t kIfd1ProbeSize = 8;
constexpr std::uint8_t kLevel1MaxEntries = 16;

[[nodiscard]] bool HasLevel1Shape(const std::array<std::uint8_t, kIfd1ProbeSize>& b) {
  // Byte by byte, in this order; the first test that fails means level 2.
  static_assert(tag::kNewSubfileType < 256 && type::kLong < 256);
  return b[0] <= kLevel1MaxEntries && b[1] == 0 && b[2] == tag::kNewSubfileType && b[3] == 0 &&
         b[4] == type::kLong && b[5] == 0 && b[6] == 1 && b[7] == 0;
}

}  // namespace

FileProbe::~FileProbe() = default;

ProbeOpening FileProbe::Open(const std::filesystem::path& path) {
  ProbeOpening opening;
  SystemError failure;
  const std::unique_ptr<SourceFile> file = SourceFile::Open(path, &failure);
  if (!file) {
    opening.failure = OpeningFailure(path, failure);
    opening.refusal = WhyNotOpened(path);
    return opening;
  }
  opening.probe = Read(*file, path, &opening.refusal);
  if (!opening.probe) opening.failure = file->ReadFailure();
  return opening;
}

std::string FileProbe::WhyNotOpened(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  const ReasonId why = !std::filesystem::exists(status)        ? ReasonId::kFileDoesNotExist
                      : std::filesystem::is_directory(status)     ? ReasonId::kIsAFolder
                      : !std::filesystem::is_regular_file(status) ? ReasonId::kNotARegularFile
                                                                  : ReasonId::kCannotOpenForReading;
  return std::string(ReasonEnglish(why));
}

SystemError FileProbe::OpeningFailure(const std::filesystem::path& path,
                                      const SystemError& failure) {
  if (!failure || failure.kind == SystemFailure::kNotAFile) return {};
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return {};
  }
  return failure;
}

std::unique_ptr<FileProbe> FileProbe::Read(SourceFile& source, const std::filesystem::path& path,
                                           std::string* refusal) {
  const auto refuse = [refusal](std::string reason) -> std::unique_ptr<FileProbe> {
    if (refusal != nullptr) *refusal = std::move(reason);
    return nullptr;
  };
  SourceFile* const file = &source;
  file->Seek(0);
  std::unique_ptr<FileProbe> probe(new FileProbe());
  if (!file->ReadExact(probe->header_.data(), probe->header_.size())) {
    return refuse(std::string(ReasonEnglish(ReasonId::kShorterThan8Bytes)));
  }
  // Only the byte-order mark is tested; 42 and the stored IFD0 offset are not.
  if (!IsLittleEndianTiff(probe->header_.data())) {
    return refuse(std::string(ReasonEnglish(ReasonId::kNoByteOrderMark)));
  }
  probe->path_ = path;

  // The file is now at offset 8. The read may stop inside IFD0: the entries
  // it did read are still searched, and the IFD1 offset is 0 unless read.
  const bool whole = probe->directory_.ReadAvailable(*file) == IfdBlock::Extent::kWhole;

  const IfdEntry* subIfds = probe->directory_.FindEntry(tag::kSubIfds);
  const IfdEntry* exif = probe->directory_.FindEntry(tag::kExifIfd);
  if (subIfds == nullptr || exif == nullptr) {
    const ReasonId missing =
        subIfds == nullptr
            ? (whole ? ReasonId::kNoSubIfdsEntry : ReasonId::kNoSubIfdsEntryCutShort)
            : (whole ? ReasonId::kNoExifEntry : ReasonId::kNoExifEntryCutShort);
    return refuse(std::string(ReasonEnglish(missing)));
  }

  // The value fields are taken as offsets whatever the type and count say.
  probe->subIfdOffset_ = subIfds->value;
  probe->exifOffset_ = exif->value;
  probe->ifd1Offset_ = probe->directory_.nextOffset;
  return probe;
}

ProbeVerdict FileProbe::Diagnose() {
  if (InSoundOrder()) return ProbeVerdict::Clear;

  reopened_ = SourceFile::Open(path_, &failure_);
  if (!reopened_) return ProbeVerdict::ReopenFailed;
  SourceFile* const file = reopened_.get();

  // An IFD1 offset of 0 reads the file header itself ("II" fails the count
  // test); an offset past the end reads nothing.
  file->Seek(ifd1Offset_);
  std::array<std::uint8_t, kIfd1ProbeSize> ifd1{};
  if (!file->ReadExact(ifd1.data(), ifd1.size())) {
    failure_ = file->ReadFailure();
    reopened_.reset();  // no repair follows
    return ProbeVerdict::Ifd1Unreadable;
  }
  return HasLevel1Shape(ifd1) ? ProbeVerdict::Level1 : ProbeVerdict::Level2;
}

std::unique_ptr<SourceFile> FileProbe::TakeSource() noexcept { return std::move(reopened_); }

}  // namespace mendora
