#pragma once
// Test support: a lack of memory inside the JPEG library, on demand. While a
// fault is set, every allocation that the library asks for on behalf of a
// decode or an encode (ThumbnailJpeg.h, JpegCheck.h) first calls it, and one
// it answers true for fails as if malloc had found no memory: the same fatal
// error the library raises then. Objects the library made before a fault was
// set are reached from their next decode on. Production never sets one; it
// then costs a look at an atomic pointer when a library object is prepared.

namespace mendora {

using JpegAllocationFault = bool (*)();

// Sets the fault (null: none). The fault may be called from any thread that
// decodes or encodes.
void SetJpegAllocationFault(JpegAllocationFault fault) noexcept;

}  // namespace mendora
