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

// The library's output_message: keeps the first message in the trap and
// writes nothing anywhere.
void KeepFirstMessage(j_common_ptr cinfo) {
  JpegTrap& trap = *reinterpret_cast<JpegTrap*>(cinfo->err);
  if (trap.message[0] == '\0') (*cinfo->err->format_message)(cinfo, trap.message);
}

// The library's emit_message: warnings (level -1) are counted, and passed on
// to output_message; trace messages (levels 0 and up) are dropped, so that
// only a warning or the fatal error becomes the kept message.
void CountWarning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  (*cinfo->err->output_message)(cinfo);
  ++cinfo->err->num_warnings;
}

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

jpeg_error_mgr* InstallJpegTrap(JpegTrap& trap) {
  jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
  manager->error_exit = JumpToTrap;
  manager->emit_message = CountWarning;
  manager->output_message = KeepFirstMessage;
  trap.message[0] = '\0';
  manager->addon_message_table = kAddonMessages;
  manager->first_addon_message = kTooManyScansCode;
  manager->last_addon_message = kTooManyScansCode;
  return manager;
}

void ClearJpegMessages(JpegTrap& trap) noexcept {
  trap.manager.num_warnings = 0;
  trap.message[0] = '\0';
}

void PrepareJpegDecode(jpeg_decompress_struct& cinfo, jpeg_progress_mgr& progress) {
  cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
  progress.progress_monitor = StopRunawayScans;
  cinfo.progress = &progress;
  jpeg_set_marker_processor(&cinfo, JPEG_COM, IgnoreMarker);
  jpeg_set_marker_processor(&cinfo, kApp12Marker, IgnoreMarker);
}

}  // namespace mendora
