// The level-1 parser on arbitrary bytes: a plan or none, never more.
#include "fuzz/FuzzWorkspace.h"
#include "rebuild/Level1Parser.h"

namespace mendora::fuzz {

std::int64_t Outcome(const std::uint8_t* data, std::size_t size) {
  return RunCheckedParse(ParseLevel1Source, data, size) ? 1 : 0;
}

}  // namespace mendora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mendora::fuzz::Outcome(data, size);
  return 0;
}
