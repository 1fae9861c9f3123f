#include "TALRealtime.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DiscardedErrors.h"
#include "TALAudioBackend.h"
#include "TSLClockGen.h"

namespace {

// The priorities a role asks for where nothing above it is lower: below what
// jackd's own threads usually run at (10 and above with -P).
constexpr int kDevicePriority = 8;
constexpr int kWorkerPriority = 7;

std::atomic<bool> RefusalSaid{false};

// The priority the workers were last given (0: normal), which the clock
// threads follow.
std::atomic<int> WorkerPriority{0};

void SayRefused(const char* Cause) {
  if (RefusalSaid.exchange(true)) return;
  std::fprintf(stderr,
               "%s: real-time scheduling is not granted (%s); the audio threads run at "
               "normal priority and may drop out on a busy machine\n",
               ProductName, Cause);
}

// Without privileges the soft RLIMIT_RTPRIO is the highest priority the
// kernel allows; it may be raised up to the hard limit. Returns the highest
// priority up to Wanted that the limit allows (root: Wanted).
int AllowedPriority(int Wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) return Wanted;
  if (limit.rlim_cur < static_cast<rlim_t>(Wanted) && limit.rlim_max > limit.rlim_cur) {
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(Wanted));
    if (setrlimit(RLIMIT_RTPRIO, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur == 0) return Wanted;  // 0: root may
  return std::min<int>(Wanted, static_cast<int>(limit.rlim_cur));
}

// The calling thread at Priority (0: normal), with SCHED_RESET_ON_FORK.
// The kernel's own calls, not pthread_setschedparam: glibc caches what that
// sets and hands it on to new threads' records, which then misreport the
// policy that SCHED_RESET_ON_FORK gave them. Returns 0 or the error.
int SetScheduling(int Priority) {
  sched_param param{};
  param.sched_priority = Priority;
  const int policy = (Priority > 0 ? SCHED_FIFO : SCHED_OTHER) | SCHED_RESET_ON_FORK;
  return sched_setscheduler(0, policy, &param) == 0 ? 0 : errno;
}

// Clock threads, before each tick: the workers' priority, once it changes.
void FollowWorkerScheduling() noexcept {
  thread_local int applied = 0;
  const int wanted = WorkerPriority.load(std::memory_order_relaxed);
  if (wanted == applied) return;
  applied = wanted;
  SetScheduling(wanted);
}

// The lowest real-time priority among the threads of process Pid; 0 when
// none runs real-time or they cannot be read.
int LowestRealtimeThread(const char* Pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/task", Pid);
  DIR* tasks = opendir(path);
  if (tasks == nullptr) return 0;
  int lowest = 0;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
    char statPath[96];
    std::snprintf(statPath, sizeof statPath, "/proc/%s/task/%s/stat", Pid, task->d_name);
    FILE* f = std::fopen(statPath, "re");
    if (f == nullptr) continue;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) continue;
    // After the command's closing parenthesis: field 3 (state) onwards;
    // rt_priority is field 40 and policy field 41.
    const char* p = std::strrchr(line, ')');
    if (p == nullptr) continue;
    ++p;
    long fields[41] = {};
    int n = 3;
    for (; n <= 41 && *p != '\0'; ++n) {
      while (*p == ' ') ++p;
      char* end = nullptr;
      fields[n - 3] = std::strtol(p, &end, 10);
      if (end == p) {  // the state letter
        while (*p != ' ' && *p != '\0') ++p;
      } else {
        p = end;
      }
    }
    if (n <= 41) continue;
    const long priority = fields[40 - 3];
    const long policy = fields[41 - 3];
    if ((policy == SCHED_FIFO || policy == SCHED_RR) && priority > 0 &&
        (lowest == 0 || priority < lowest))
      lowest = static_cast<int>(priority);
  }
  closedir(tasks);
  return lowest;
}

// The inodes of the connections that the server at Path accepted (bound to
// Path, connected), from /proc/net/unix. Only the server holds them; a
// service manager that made the listening socket holds that one alone.
std::vector<unsigned long> AcceptedSockets(const std::string& Path) {
  std::vector<unsigned long> inodes;
  FILE* f = std::fopen("/proc/net/unix", "re");
  if (f == nullptr) return inodes;
  char* line = nullptr;
  size_t size = 0;
  while (getline(&line, &size, f) > 0) {
    unsigned state = 0;
    unsigned long inode = 0;
    int pathAt = 0;
    if (std::sscanf(line, "%*s %*s %*s %*s %*s %x %lu %n", &state, &inode, &pathAt) != 2 ||
        pathAt == 0 || state != 3 /* SS_CONNECTED */)
      continue;
    std::string path(line + pathAt);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    if (path == Path) inodes.push_back(inode);
  }
  std::free(line);
  std::fclose(f);
  return inodes;
}

// The process that listens at Path, as a connection learns it from the
// kernel (the one that made the listening socket); 0 when unknown.
pid_t ListeningProcess(const std::string& Path) {
  sockaddr_un addr{};
  if (Path.size() >= sizeof addr.sun_path) return 0;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, Path.c_str(), Path.size() + 1);
  // Not blocking: a full backlog of waiting connections refuses at once.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  ucred cred{};
  socklen_t length = sizeof cred;
  const bool known = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                     getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0;
  close(fd);
  return known ? cred.pid : 0;
}

// Whether process Pid holds one of Inodes.
bool HoldsSocket(const char* Pid, const std::vector<unsigned long>& Inodes) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/fd", Pid);
  DIR* fds = opendir(path);
  if (fds == nullptr) return false;  // another user's process
  bool holds = false;
  while (const dirent* fd = readdir(fds)) {
    if (fd->d_name[0] < '0' || fd->d_name[0] > '9') continue;
    char link[128], target[64];
    std::snprintf(link, sizeof link, "/proc/%s/fd/%s", Pid, fd->d_name);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    unsigned long inode = 0;
    if (std::sscanf(target, "socket:[%lu]", &inode) != 1) continue;
    if (std::find(Inodes.begin(), Inodes.end(), inode) != Inodes.end()) {
      holds = true;
      break;
    }
  }
  closedir(fds);
  return holds;
}

}  // namespace

bool RequestRealtimeScheduling(TALRealtimeRole Role, int Below) noexcept {
  const int usual = Role == TALRealtimeRole::rrDevice ? kDevicePriority : kWorkerPriority;
  int priority = std::min(usual, Below - 1);
  if (priority >= 1) priority = std::max(AllowedPriority(priority), 1);
  if (priority < 1) priority = 0;
  // Errors that the thread discards from now on are written by a thread of
  // their own, which a real-time thread must not start (it allocates).
  if (priority > 0) {
    try {
      StartDiscardedErrorWriter();
    } catch (...) {
    }
  }
  int result = SetScheduling(priority);
  if (result != 0) {
    SayRefused(result == EPERM ? "the limit for real-time priority (RLIMIT_RTPRIO) is 0"
                               : std::strerror(result));
    priority = 0;
    SetScheduling(0);
  }
  if (Role == TALRealtimeRole::rrWorker) {
    WorkerPriority.store(priority, std::memory_order_relaxed);
    TSLClockGen::SetTickHook(&FollowWorkerScheduling);
  }
  return priority > 0;
}

int CurrentRealtimePriority() noexcept {
  const int policy = sched_getscheduler(0);
  if (policy < 0) return 0;
  if ((policy & ~SCHED_RESET_ON_FORK) != SCHED_FIFO && (policy & ~SCHED_RESET_ON_FORK) != SCHED_RR)
    return 0;
  sched_param param{};
  return sched_getparam(0, &param) == 0 ? param.sched_priority : 0;
}

int ServerSocketPriority(const std::string& SocketPath, int Unknown) noexcept {
  try {
    std::string path = SocketPath;
    if (path.rfind("unix:", 0) == 0) path.erase(0, 5);
    // The server is the process that holds the connections it accepted (the
    // caller's among them). Usually that is the process that listens, which
    // a connection names at once; a server started by a service manager on
    // the first connection (systemd's socket activation) is searched for
    // among all processes, which costs a read of every open file here.
    const std::vector<unsigned long> accepted = AcceptedSockets(path);
    if (accepted.empty()) return Unknown;
    const pid_t listening = ListeningProcess(path);
    if (listening > 0) {
      const std::string pid = std::to_string(listening);
      if (HoldsSocket(pid.c_str(), accepted)) return LowestRealtimeThread(pid.c_str());
    }
    DIR* procs = opendir("/proc");
    if (procs == nullptr) return Unknown;
    int result = Unknown;
    while (const dirent* proc = readdir(procs)) {
      if (proc->d_name[0] < '0' || proc->d_name[0] > '9') continue;
      if (!HoldsSocket(proc->d_name, accepted)) continue;
      result = LowestRealtimeThread(proc->d_name);
      break;
    }
    closedir(procs);
    return result;
  } catch (...) {
    return Unknown;
  }
}
