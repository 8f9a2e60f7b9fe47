#include "rebuild/Rebuild.h"

namespace mendora {

// Placeholder until the level-1 steps exist: reports "no layout", which the
// triage words as an unrecoverable file.
ResultCode RebuildLevel1(const std::filesystem::path&, const std::filesystem::path&) {
  return result::kNoLayout;
}

}  // namespace mendora
