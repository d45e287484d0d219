#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pembrel::e2e {

// Opens GTK on the display, for screenshots and the pointer, without letting it start a session
// bus there (dbus-launch) that would outlive the test; false without a display.
bool openTestDisplay();

// What a file holds, empty when it cannot be read; for a /proc file of a process that ends
// meanwhile, what could be read.
std::string fileText(const std::filesystem::path& file);

// Checks `done` every 50 ms until it holds or `limit` has passed; answers whether it held.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit);

struct Launch {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  // Laid over the test's own environment; an empty value removes the variable.
  std::map<std::string, std::string> environment;
  std::filesystem::path log;  // standard output and error
};

// A program started by a test, in a process group of its own so that the engine's helper
// processes end with it.
class Program {
 public:
  static std::unique_ptr<Program> start(const Launch& launch);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status, or nothing when it still runs after `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void signal(int number);
  // Signals every process of the program's group, including programs it started.
  void signalGroup(int number);
  // Proportional set size of the process and every process below it, in kilobytes: memory
  // shared between them is counted once.
  long proportionalKilobytes() const;

 private:
  explicit Program(pid_t pid) : pid_(pid) {}

  pid_t pid_;
  std::optional<int> status_;
};

// The processes below `root` (itself included) whose command the kernel shows as `name` (it
// keeps the first 15 characters: "WebKitWebProces").
std::vector<pid_t> processesNamed(pid_t root, const std::string& name);

// One live process of a program, with its proportional set size.
struct ProcessMemory {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;                     // as the kernel shows it, at most 15 characters
  unsigned long long startedTicks = 0;  // clock ticks after boot
  long kilobytes = 0;
};
// The live processes below `root` (itself included), in the order they started.
std::vector<ProcessMemory> processMemory(pid_t root);

struct RunningProcess {
  pid_t pid = 0;
  std::string command;
};
// The live processes whose command line or environment mentions `text`.
std::vector<RunningProcess> processesMentioning(const std::string& text);

// The full path of a program found on PATH; empty when there is none.
std::filesystem::path findProgram(const std::string& name);

// The temporary folders of one run (data, runtime (single instance), caches, configuration) and
// a session bus of its own, so that whatever the program starts on the bus (the accessibility
// bus and registry) belongs to the run. At its end the sandbox ends the bus with everything it
// started, and the test fails when any process from the sandbox still runs.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dataDir() const { return root_ / "data"; }
  std::string sessionBusAddress() const { return "unix:path=" + (root_ / "session-bus").string(); }
  // The environment that keeps a program's files and its session bus inside the sandbox.
  std::map<std::string, std::string> environment() const;

 private:
  std::filesystem::path root_;
  std::unique_ptr<Program> sessionBus_;
};

}  // namespace pembrel::e2e
