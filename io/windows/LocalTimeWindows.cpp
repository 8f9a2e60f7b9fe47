/*
 * Converts a time to local calendar time; false means it failed.
 */
#include "io/LocalTime.h"

namespace mendora {

bool ToLocalTime(std::time_t when, std::tm& local) noexcept {
  return ::localtime_s(&local, &when) == 0;
}

}  // namespace mendora
