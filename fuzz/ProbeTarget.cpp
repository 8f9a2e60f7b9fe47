// The probe on arbitrary bytes: open, read IFD0, diagnose the directory order.
// It only reads: the file stays as written and nothing appears beside it.
#include "fuzz/FuzzWorkspace.h"
#include "probe/FileProbe.h"

namespace mendora::fuzz {

std::int64_t Outcome(const std::uint8_t* data, std::size_t size) {
  Workspace& w = Workspace::Get();
  const std::filesystem::path path = w.WriteInput(kInputName, data, size);
  std::int64_t outcome = -1;  // not a candidate
  if (const ProbeOpening opening = FileProbe::Open(path); opening.probe) {
    outcome = static_cast<std::int64_t>(opening.probe->Diagnose());
  }
  Check(SameBytes(ReadAll(path), data, size), "probe changed its file");
  Check(w.List() == std::vector<std::string>{kInputName}, "probe left a file behind");
  w.Clear();
  return outcome;
}

}  // namespace mendora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)mendora::fuzz::Outcome(data, size);
  return 0;
}
