#include "rebuild/Rebuild.h"

namespace mendora {

// Placeholder until the level-2 steps exist: reports "no layout", which the
// triage words as an unrecoverable file.
ResultCode RebuildLevel2(const std::filesystem::path&, const std::filesystem::path&) {
  return result::kNoLayout;
}

}  // namespace mendora
