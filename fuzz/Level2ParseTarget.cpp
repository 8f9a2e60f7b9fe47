// The level-2 parser on arbitrary bytes: a plan or none, never more.
#include "fuzz/FuzzWorkspace.h"
#include "rebuild/Level2Parser.h"

namespace mendora::fuzz {

std::int64_t Outcome(const std::uint8_t* data, std::size_t size) {
  Workspace& w = Workspace::Get();
  const std::filesystem::path path = w.WriteInput(kInputName, data, size);
  const bool planned = ParseLevel2Source(path) != nullptr;
  Check(SameBytes(ReadAll(path), data, size), "parser changed its file");
  Check(w.List() == std::vector<std::string>{kInputName}, "parser left a file behind");
  w.Clear();
  return planned ? 1 : 0;
}

}  // namespace mendora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mendora::fuzz::Outcome(data, size);
  return 0;
}
