#include "TALRealtime.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "TALAudioBackend.h"

namespace {

// Below what jackd's own threads usually run at (10 and above with -P).
constexpr int kDevicePriority = 8;
constexpr int kWorkerPriority = 7;

std::atomic<bool> RefusalSaid{false};

void SayRefused(const char* Cause) {
  if (RefusalSaid.exchange(true)) return;
  std::fprintf(stderr,
               "%s: real-time scheduling is not granted (%s); the audio threads run at "
               "normal priority and may drop out on a busy machine\n",
               ProductName, Cause);
}

}  // namespace

bool RequestRealtimeScheduling(TALRealtimeRole Role) noexcept {
  int policy = 0;
  sched_param current{};
  if (pthread_getschedparam(pthread_self(), &policy, &current) == 0 && policy == SCHED_FIFO)
    return true;  // real-time already (a JACK process thread)
  const int wanted = Role == TALRealtimeRole::rrDevice ? kDevicePriority : kWorkerPriority;
  // Without privileges the soft RLIMIT_RTPRIO is the highest priority the
  // kernel allows; it may be raised up to the hard limit.
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(wanted) &&
      limit.rlim_max > limit.rlim_cur) {
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(wanted));
    if (setrlimit(RLIMIT_RTPRIO, &raised) == 0) limit = raised;
  }
  int priority = wanted;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
    priority = std::min<int>(wanted, static_cast<int>(limit.rlim_cur));
  sched_param param{};
  param.sched_priority = std::max(priority, sched_get_priority_min(SCHED_FIFO));
  const int result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  if (result != 0) {
    SayRefused(result == EPERM ? "the limit for real-time priority (RLIMIT_RTPRIO) is 0"
                               : std::strerror(result));
    return false;
  }
  return true;
}
