// Starting a built program as a child process with a chosen environment, its
// standard output and error going to files that the test reads while it runs.
// The child is ended by its own process id only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace programtest {

inline std::string ReadWholeFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> out;
  std::istringstream in(Text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

// A fresh private directory under the system's temporary folder.
inline std::string MakeTempDir(const std::string& Stem) {
  std::string pattern = "/tmp/" + Stem + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  const char* dir = mkdtemp(buffer.data());
  return dir ? dir : "";
}

class TProgramRun {
 public:
  // Runs Program (looked up in PATH when it has no slash) with Args in Dir.
  // Env: variables to set ("" as value removes one); every other variable
  // comes from the test's environment. Standard output goes to OutFile when
  // given (standard error then to OutFile.err), else to Dir/stdout.txt and
  // Dir/stderr.txt.
  TProgramRun(const std::string& Program, const std::string& Dir,
              const std::map<std::string, std::string>& Env,
              const std::vector<std::string>& Args = {}, const std::string& OutFile = "")
      : FOut(Dir + "/stdout.txt"), FErr(Dir + "/stderr.txt") {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (Env.count(name) == 0) env.push_back(entry);
    }
    for (const auto& [name, value] : Env)
      if (!value.empty()) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!OutFile.empty()) {
      FOut = OutFile;
      FErr = OutFile + ".err";
    }
    posix_spawn_file_actions_addopen(&actions, 1, FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, Dir.c_str());
    std::vector<std::string> args{Program};
    args.insert(args.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&FPid, Program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TProgramRun() { Kill(); }

  bool Started() const { return FPid > 0; }
  std::string Out() const { return ReadWholeFile(FOut); }
  std::string Err() const { return ReadWholeFile(FErr); }

  // Waits until Pred holds for the output so far, or the program ends, or
  // Timeout passes; returns whether Pred held.
  bool WaitForOutput(const std::function<bool(const std::string&)>& Pred,
                     std::chrono::seconds Timeout) {
    const auto end = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
      if (Pred(Out())) return true;
      if (Exited() || std::chrono::steady_clock::now() > end) return Pred(Out());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Waits up to Timeout for the program to end; its wait status, or nothing.
  std::optional<int> Wait(std::chrono::milliseconds Timeout) {
    const auto end = std::chrono::steady_clock::now() + Timeout;
    while (!Exited()) {
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FStatus;
  }

  void Signal(int Number) {
    if (FPid > 0 && !FExited) kill(FPid, Number);
  }

  // Ends the program if it still runs: SIGTERM, then SIGKILL.
  void Kill() {
    if (FPid <= 0 || Exited()) return;
    kill(FPid, SIGTERM);
    if (!Wait(std::chrono::seconds(10))) {
      kill(FPid, SIGKILL);
      Wait(std::chrono::seconds(10));
    }
  }

 private:
  bool Exited() {
    if (FPid <= 0) return true;
    if (FExited) return true;
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FExited = true;
      FStatus = status;
    }
    return FExited;
  }

  std::string FOut, FErr;
  pid_t FPid = -1;
  bool FExited = false;
  int FStatus = 0;
};

// The environment of a program that finds no sound system at all: no sound
// server socket, no JACK server (and none started on demand), no ALSA device.
inline std::map<std::string, std::string> WithoutSound(const std::string& Dir) {
  std::ofstream(Dir + "/asound.conf").flush();
  return {{"XDG_RUNTIME_DIR", Dir},
          {"HOME", Dir},
          {"PULSE_SERVER", "unix:" + Dir + "/no-such-socket"},
          {"JACK_NO_START_SERVER", "1"},
          {"JACK_DEFAULT_SERVER", "ovt-no-such-server"},
          {"ALSA_CONFIG_PATH", Dir + "/asound.conf"}};
}

}  // namespace programtest
