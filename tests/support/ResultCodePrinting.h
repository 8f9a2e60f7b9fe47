#pragma once
// Lets test failures show result codes as the numbers the run log shows.

#include <ostream>

#include "rebuild/ResultCode.h"

namespace mendora {

inline std::ostream& operator<<(std::ostream& out, ResultCode code) {
  return out << std::hex << "0x" << CodeNumber(code) << std::dec;
}

}  // namespace mendora
