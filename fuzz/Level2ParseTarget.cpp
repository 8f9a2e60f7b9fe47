// The level-2 parser on arbitrary bytes: a plan or none, never more.
#include "fuzz/FuzzWorkspace.h"
#include "rebuild/Level2Parser.h"

namespace mendora::fuzz {

std::int64_t Outcome(const std::uint8_t* data, std::size_t size) {
  return RunCheckedParse(ParseLevel2Source, data, size) ? 1 : 0;
}

}  // namespace mendora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mendora::fuzz::Outcome(data, size);
  return 0;
}
