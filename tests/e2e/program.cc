#include "e2e/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace pembrel::e2e {

namespace {

// Every process whose parent chain leads to `root`, `root` included.
std::vector<pid_t> processTree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    children[parent].push_back(static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> tree{root};
  for (std::size_t next = 0; next < tree.size(); ++next) {
    for (const pid_t child : children[tree[next]]) {
      tree.push_back(child);
    }
  }
  return tree;
}

long pssKilobytes(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) {
      return std::strtol(line.c_str() + 4, nullptr, 10);
    }
  }
  return 0;
}

}  // namespace

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::unique_ptr<Program> Program::start(const Launch& launch) {
  // Everything the child needs is built before fork: after it, only exec may follow.
  std::map<std::string, std::string> variables;
  for (char** item = environ; *item; ++item) {
    const std::string entry = *item;
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : launch.environment) {
    if (value.empty()) {
      variables.erase(name);
    } else {
      variables[name] = value;
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) {
    entries.push_back(name + "=" + value);
  }
  std::vector<char*> environment;
  for (std::string& entry : entries) {
    environment.push_back(entry.data());
  }
  environment.push_back(nullptr);
  std::string program = launch.program.string();
  std::vector<std::string> words{program};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const int log = ::open(launch.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(log);
    return nullptr;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    if (log >= 0) {
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
    }
    ::execve(program.c_str(), argv.data(), environment.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  ::close(log);
  return std::unique_ptr<Program>(new Program(pid));
}

Program::~Program() {
  if (!status_) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  } else {
    ::kill(-pid_, SIGKILL);  // helpers that outlived the program
  }
}

std::optional<int> Program::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

void Program::signal(int number) {
  if (!status_) {
    ::kill(pid_, number);
  }
}

void Program::signalGroup(int number) {
  ::kill(-pid_, number);
}

long Program::proportionalKilobytes() const {
  long total = 0;
  for (const pid_t pid : processTree(pid_)) {
    total += pssKilobytes(pid);
  }
  return total;
}

Sandbox::Sandbox() {
  char pattern[] = "/tmp/pembrel-e2e-XXXXXX";
  root_ = ::mkdtemp(pattern);
  for (const char* folder : {"data", "runtime", "cache", "config", "share"}) {
    std::filesystem::create_directories(root_ / folder);
  }
  ::chmod((root_ / "runtime").c_str(), 0700);
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::map<std::string, std::string> Sandbox::environment() const {
  return {{"PEMBREL_DATA_DIR", dataDir().string()},
          {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
          {"XDG_CACHE_HOME", (root_ / "cache").string()},
          {"XDG_CONFIG_HOME", (root_ / "config").string()},
          {"XDG_DATA_HOME", (root_ / "share").string()},
          {"HOME", root_.string()}};
}

}  // namespace pembrel::e2e
