#include "TALRealtime.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestUtil.h"
#include "TALAudioDeviceHost.h"
#include "TSLClockGen.h"

namespace {

// The calling thread's policy, as the kernel holds it, without the
// reset-on-fork flag.
int Policy() {
  return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
}

// Runs Fn on a thread of its own and waits for it; scheduling set there
// leaves the test's thread alone.
template <class F>
void OnAThread(F&& Fn) {
  std::thread t(std::forward<F>(Fn));
  t.join();
}

// Whether this process may run real-time threads (root, or RLIMIT_RTPRIO
// above 1); the tests that need it skip otherwise.
bool RealtimeAllowed() {
  bool allowed = false;
  OnAThread([&] { allowed = RequestRealtimeScheduling(TALRealtimeRole::rrDevice, 50); });
  OnAThread([] { RequestRealtimeScheduling(TALRealtimeRole::rrWorker, 0); });  // clocks: normal
  return allowed;
}

#define SKIP_WITHOUT_REALTIME() \
  if (!RealtimeAllowed())       \
  GTEST_SKIP() << "real-time scheduling is not granted here (RLIMIT_RTPRIO below 2, not root)"

// A thread made real-time here starts threads (a clock, a library's helper)
// at normal priority: it carries SCHED_RESET_ON_FORK.
TEST(Realtime, ThreadsStartedByARealtimeThreadRunAtNormalPriority) {
  SKIP_WITHOUT_REALTIME();
  for (TALRealtimeRole role : {TALRealtimeRole::rrDevice, TALRealtimeRole::rrWorker}) {
    int policy = -1, childPolicy = -1, childPriority = -1;
    OnAThread([&] {
      ASSERT_TRUE(RequestRealtimeScheduling(role, 50));
      policy = Policy();
      std::thread child([&] {
        childPolicy = Policy();
        childPriority = CurrentRealtimePriority();
      });
      child.join();
    });
    EXPECT_EQ(policy, SCHED_FIFO);
    EXPECT_EQ(childPolicy, SCHED_OTHER);
    EXPECT_EQ(childPriority, 0);
  }
  OnAThread([] { RequestRealtimeScheduling(TALRealtimeRole::rrWorker, 0); });
}

// Each role runs below the threads it must not outrank, and at normal
// priority where they run at normal priority or leave no priority below.
TEST(Realtime, EachRoleRunsBelowTheThreadsAboveIt) {
  SKIP_WITHOUT_REALTIME();
  struct TCase {
    TALRealtimeRole Role;
    int Below;
    int Priority;  // 0: normal
  };
  const TCase cases[] = {
      {TALRealtimeRole::rrDevice, 0, 0},  {TALRealtimeRole::rrDevice, 1, 0},
      {TALRealtimeRole::rrDevice, 2, 1},  {TALRealtimeRole::rrDevice, 5, 4},
      {TALRealtimeRole::rrDevice, 88, 8}, {TALRealtimeRole::rrWorker, 0, 0},
      {TALRealtimeRole::rrWorker, 4, 3},  {TALRealtimeRole::rrWorker, 8, 7},
      {TALRealtimeRole::rrWorker, 87, 7},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("role " + std::to_string(static_cast<int>(c.Role)) + " below " +
                 std::to_string(c.Below));
    bool granted = false;
    int policy = -1, priority = -1;
    OnAThread([&] {
      // From real-time back to normal, too.
      RequestRealtimeScheduling(c.Role, 50);
      granted = RequestRealtimeScheduling(c.Role, c.Below);
      policy = Policy();
      priority = CurrentRealtimePriority();
    });
    EXPECT_EQ(granted, c.Priority > 0);
    EXPECT_EQ(policy, c.Priority > 0 ? SCHED_FIFO : SCHED_OTHER);
    EXPECT_EQ(priority, c.Priority);
  }
  OnAThread([] { RequestRealtimeScheduling(TALRealtimeRole::rrWorker, 0); });
}

// The mixers' clock threads take the locks the workers take: they follow the
// workers' scheduling, tick by tick, whichever thread started them.
TEST(Realtime, ClockThreadsFollowTheWorkersScheduling) {
  SKIP_WITHOUT_REALTIME();
  std::atomic<int> seen{-1};
  auto clock = std::make_unique<TSLClockGen>(
      nullptr, [&] { seen = CurrentRealtimePriority(); }, 20000);  // 2 ms
  ASSERT_TRUE(WaitFor([&] { return seen.load() == 0; }));
  OnAThread([] { EXPECT_TRUE(RequestRealtimeScheduling(TALRealtimeRole::rrWorker, 5)); });
  EXPECT_TRUE(WaitFor([&] { return seen.load() == 4; })) << "the clock runs at " << seen.load();
  OnAThread([] { RequestRealtimeScheduling(TALRealtimeRole::rrWorker, 0); });
  EXPECT_TRUE(WaitFor([&] { return seen.load() == 0; })) << "the clock runs at " << seen.load();
  clock.reset();
}

// A stream paced by a device thread of the test's choice: policy and
// priority set on that thread before its first period.
class TPacedStream : public TALAudioStream {
 public:
  TPacedStream(IALAudioClient& Client, int Priority) : FClient(Client), FPriority(Priority) {}
  ~TPacedStream() override { Stop(); }
  void Start() override {
    FStop = false;
    FThread = std::thread([this] {
      sched_param param{};
      param.sched_priority = FPriority;
      sched_setscheduler(0, FPriority > 0 ? SCHED_FIFO : SCHED_OTHER, &param);
      std::vector<float> out(64 * 2);
      while (!FStop) {
        FClient.Process(nullptr, out.data(), 64);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  void Stop() override {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  uint32_t SampleRate() const override { return 44100; }
  uint32_t PeriodFrames() const override { return 64; }
  uint32_t InputChannels() const override { return 0; }
  uint32_t OutputChannels() const override { return 2; }
  std::string DeviceName() const override { return "paced"; }
  std::chrono::milliseconds StallLimit() const override { return std::chrono::milliseconds(0); }

 private:
  IALAudioClient& FClient;
  int FPriority;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

class TPacedBackend : public TALAudioBackend {
 public:
  explicit TPacedBackend(int Priority) : FPriority(Priority) {}
  std::string Name() const override { return "paced"; }
  std::vector<TALAudioDeviceInfo> Devices() override {
    return {{"paced", 0, 2, {44100}, 44100, false, true}};
  }
  std::unique_ptr<TALAudioStream> Open(const TALStreamRequest&, IALAudioClient& Client) override {
    return std::make_unique<TPacedStream>(Client, FPriority);
  }

 private:
  int FPriority;
};

// A device component's host that notes its worker's priority at each step.
class TPriorityHost : public TALAudioDeviceHost {
 public:
  TPriorityHost() : TALAudioDeviceHost(TALAudioSystem::asLowLatency) {}
  ~TPriorityHost() override { StopDevice(); }
  void Start() {
    TALStreamRequest request;
    request.OutputChannels = 2;
    request.SampleRate = 44100;
    request.PeriodFrames = 64;
    StartDevice("Host", {}, request, false);
  }
  void Stop() { StopDevice(); }
  std::atomic<int> WorkerPriority{-1};
  std::atomic<int> Steps{0};

 protected:
  void DeviceOpened(const TALAudioStream&) override {}
  void DeviceProcess(const float*, float* Output, uint32_t Frames) noexcept override {
    std::fill(Output, Output + Frames * 2, 0.0f);
  }
  void WorkerStep() override {
    WorkerPriority = CurrentRealtimePriority();
    ++Steps;
  }
};

// The worker runs below its device thread as that thread is found to run,
// and at normal priority when the device thread runs at normal priority (a
// JACK server started without real-time).
TEST(Realtime, TheWorkerRunsBelowItsDeviceThread) {
  SKIP_WITHOUT_REALTIME();
  struct TCase {
    int Device;
    int Worker;
  };
  for (const TCase c : {TCase{0, 0}, TCase{5, 4}, TCase{30, 7}}) {
    SCOPED_TRACE("device thread at " + std::to_string(c.Device));
    SetAudioBackendFactory([&](TALAudioSystem) {
      std::vector<std::unique_ptr<TALAudioBackend>> backends;
      backends.push_back(std::make_unique<TPacedBackend>(c.Device));
      return backends;
    });
    TPriorityHost host;
    host.Start();
    // A few steps after the device thread's first periods.
    ASSERT_TRUE(WaitFor([&] { return host.Steps.load() >= 10; }));
    const int steps = host.Steps.load();
    ASSERT_TRUE(WaitFor([&] { return host.Steps.load() >= steps + 5; }));
    EXPECT_EQ(host.WorkerPriority.load(), c.Worker);
    host.Stop();
    SetAudioBackendFactory(nullptr);
  }
  OnAThread([] { RequestRealtimeScheduling(TALRealtimeRole::rrWorker, 0); });
}

// A stand-in for a sound server in a process of its own: listens at Path (or
// on a listening socket it was handed), runs its thread at Priority (0:
// normal) and accepts connections until killed. Between fork and exit only
// system calls run in the child.
class TFakeServer {
 public:
  TFakeServer(const std::string& Path, int Priority, int HandedListener = -1) : FPath(Path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      int fd = HandedListener;
      if (fd < 0) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un addr = Address(Path);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd, 16) != 0)
          _exit(1);
      }
      sched_param param{};
      param.sched_priority = Priority;
      if (sched_setscheduler(0, Priority > 0 ? SCHED_RR : SCHED_OTHER, &param) != 0) _exit(2);
      const char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(3);
      // Keeps every connection it accepts, as a server keeps its clients'.
      for (;;)
        if (accept(fd, nullptr, nullptr) >= 0 && write(ready[1], &byte, 1) != 1) _exit(4);
    }
    close(ready[1]);
    FReady = ready[0];
    char byte = 0;
    FStarted = FPid > 0 && read(FReady, &byte, 1) == 1;
  }
  ~TFakeServer() {
    if (FClient >= 0) close(FClient);
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FReady >= 0) close(FReady);
  }
  // Started, and a client of the test's connected and accepted (as the
  // stream that asks is the server's client).
  bool Serving() {
    if (!FStarted) return false;
    FClient = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = Address(FPath);
    char byte = 0;
    return connect(FClient, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
           read(FReady, &byte, 1) == 1;
  }
  static sockaddr_un Address(const std::string& Path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, Path.c_str(), sizeof addr.sun_path - 1);
    return addr;
  }

 private:
  std::string FPath;
  pid_t FPid = -1;
  int FReady = -1;
  int FClient = -1;
  bool FStarted = false;
};

class ServerSocketPriorityTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/ovt-server-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
    Path = Dir + "/native";
  }
  void TearDown() override {
    unlink(Path.c_str());
    rmdir(Dir.c_str());
  }
  std::string Dir, Path;
};

// The server's priority is read from the threads of the process that holds
// the connections it accepted; a server at normal priority gives 0, and a
// socket without a server gives the value for the unknown.
TEST_F(ServerSocketPriorityTest, ReadFromTheServersThreads) {
  EXPECT_EQ(ServerSocketPriority(Path, -7), -7);
  {
    TFakeServer server(Path, 0);
    ASSERT_TRUE(server.Serving());
    EXPECT_EQ(ServerSocketPriority(Path, -7), 0);
  }
  unlink(Path.c_str());
  SKIP_WITHOUT_REALTIME();
  TFakeServer server(Path, 5);
  ASSERT_TRUE(server.Serving());
  EXPECT_EQ(ServerSocketPriority(Path, -7), 5);
  EXPECT_EQ(ServerSocketPriority("unix:" + Path, -7), 5);
  EXPECT_EQ(ServerSocketPriority(Path + "-other", -7), -7);
}

// A socket that a service manager made and handed over (socket activation):
// the manager, whose threads run at normal priority, listens; the server,
// which holds the connections, counts.
TEST_F(ServerSocketPriorityTest, ASocketHandedOverCountsTheServer) {
  SKIP_WITHOUT_REALTIME();
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un addr = TFakeServer::Address(Path);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 16), 0);
  TFakeServer server(Path, 9, listener);
  ASSERT_TRUE(server.Serving());
  EXPECT_EQ(ServerSocketPriority(Path, -7), 9);
  close(listener);
}

}  // namespace
