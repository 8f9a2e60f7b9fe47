#pragma once
// Regenerates the 160 x 120 thumbnail of a repaired file from the preview
// JPEG that the source's first directory names.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mendora {

class OutputFile;
class SourceFile;

// The preview JPEG named by tags 513/514 of the directory at offset 8 of
// `source`, or none. Moves the file's position. Throws std::bad_alloc when
// memory runs out (the preview lies inside the file, so that is no verdict
// on it).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadPreviewJpeg(SourceFile& source);

// The JPEG named by tags 513/514 of the directory at `directory` of `file`
// (whose table must be whole), or none: a JPEG that runs past the end of the
// file is refused. At most `maxBytes` of it are read. Moves the file's
// position; throws like ReadPreviewJpeg.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadJpegNamedBy(
    SourceFile& file, std::uint64_t directory, std::uint32_t maxBytes = UINT32_MAX);

// The thumbnail step of a rebuild: writes the new thumbnail at
// `thumbnailOffset` of `output` (zero-padding up to it) so that it fits in
// `thumbnailLength` bytes, and leaves `output` positioned right after it. The
// attempts are made in memory; no file is created or looked at besides
// `source` (read at its preview; its position moves) and `output`. False when
// no thumbnail fits the area or none can be made (`output` is then
// unchanged), or when writing to `output` fails.
// `reason` (if given) receives why the step failed, in a few plain words
// (for a preview that does not decode, with the JPEG library's own words);
// the text stays valid until this thread's next call. A lack of memory is
// no failure of the step: it throws std::bad_alloc, `output` unchanged.
[[nodiscard]] bool WriteThumbnail(OutputFile& output, SourceFile& source,
                                  std::uint32_t thumbnailOffset, std::uint32_t thumbnailLength,
                                  std::string_view* reason = nullptr);

}  // namespace mendora
