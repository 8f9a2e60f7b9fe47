#include "io/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace mendora {

bool LowerThreadPriority() noexcept {
#ifdef SCHED_IDLE
  sched_param parameters{};
  parameters.sched_priority = 0;
  if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &parameters) == 0) return true;
#endif
  // Without an idle class nothing is changed: a nice value there may be the
  // whole process's, the batch's thread included.
  return false;
}

}  // namespace mendora
