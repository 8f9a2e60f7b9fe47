// A whole level-2 repair of arbitrary bytes. Whatever the code, the source
// is unchanged, and only a success leaves a file (the output) beside it.
#include "fuzz/FuzzWorkspace.h"

namespace mendora::fuzz {

std::int64_t Outcome(const std::uint8_t* data, std::size_t size) {
  return CodeNumber(RunCheckedRebuild(RebuildLevel2, data, size));
}

}  // namespace mendora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mendora::fuzz::Outcome(data, size);
  return 0;
}
