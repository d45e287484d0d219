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

// The temporary folders of one run: data, runtime (single instance), caches, configuration.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dataDir() const { return root_ / "data"; }
  // The environment that keeps a program's files inside the sandbox.
  std::map<std::string, std::string> environment() const;

 private:
  std::filesystem::path root_;
};

}  // namespace pembrel::e2e
