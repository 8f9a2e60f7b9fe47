#pragma once

namespace mendora {

// What the probe makes of a candidate file's directory order.
enum class ProbeVerdict : int {
  Clear = 0,           // Exif IFD before the SubIFD: sound order, no repair
  Level1 = 1,          // damaged order, IFD1 usable
  Level2 = 2,          // damaged order, IFD1 not usable
  Ifd1Unreadable = 3,  // damaged order, but IFD1 could not be read: no repair can be made
  ReopenFailed = 4,    // damaged order, but the file could not be opened again
};

}  // namespace mendora
