/*
 * Pairs errno's kind with its code; call it before anything else can change errno.
 */
#include <cerrno>

#include "io/SystemFailure.h"

namespace mendora {

SystemError LastSystemError() noexcept {
  const int value = errno;
  return {SystemFailureOfErrno(value), std::error_code(value, std::generic_category())};
}

}  // namespace mendora
