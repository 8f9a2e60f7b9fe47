#pragma once
// The local time of the machine's time zone.

#include <ctime>

namespace mendora {

// `when` as local calendar time in `local`; false when the system cannot
// convert it.
[[nodiscard]] bool ToLocalTime(std::time_t when, std::tm& local) noexcept;

}  // namespace mendora
