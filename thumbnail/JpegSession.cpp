#include "thumbnail/JpegSession.h"

namespace mendora {
namespace {

// APP12 segments of camera previews are skipped like comments.
constexpr int kApp12Marker = JPEG_APP0 + 12;

// Our own error, reported through the library's error manager so that it
// takes the same fatal path as the library's errors. Codes of the add-on
// table must lie above the library's; 1000 is well clear of them.
constexpr int kTooManyScansCode = 1000;
const char* const kAddonMessages[] = {"Preview has more than %d scans", nullptr};

[[noreturn]] void JumpToTrap(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<JpegTrap*>(cinfo->err)->jump, 1);
}

void Silent(j_common_ptr) {}

// Called by the library before each piece of input it absorbs (a row of
// blocks) and before each output row. Once a further scan starts beyond the
// bound, the decode stops with a fatal error, which jumps to the trap.
void StopRunawayScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kJpegMaxScans) {
    cinfo->err->msg_code = kTooManyScansCode;
    cinfo->err->msg_parm.i[0] = kJpegMaxScans;
    (*cinfo->err->error_exit)(cinfo);
  }
}

// Marker handler for COM and APP12: reads nothing. The library then scans
// forward to the next marker and passes the segment over as extraneous data,
// whatever its length field says.
boolean IgnoreMarker(j_decompress_ptr) { return TRUE; }

}  // namespace

jpeg_error_mgr* InstallJpegTrap(JpegTrap& trap, JpegMessages messages) {
  jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
  manager->error_exit = JumpToTrap;
  if (messages == JpegMessages::kSilent) manager->output_message = Silent;
  manager->addon_message_table = kAddonMessages;
  manager->first_addon_message = kTooManyScansCode;
  manager->last_addon_message = kTooManyScansCode;
  return manager;
}

void PrepareJpegDecode(jpeg_decompress_struct& cinfo, jpeg_progress_mgr& progress) {
  cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
  progress.progress_monitor = StopRunawayScans;
  cinfo.progress = &progress;
  jpeg_set_marker_processor(&cinfo, JPEG_COM, IgnoreMarker);
  jpeg_set_marker_processor(&cinfo, kApp12Marker, IgnoreMarker);
}

}  // namespace mendora
