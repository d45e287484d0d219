/*
 * Starts programs for the tests, watches them through /proc and cleans up after them. A Sandbox
 * makes a temporary folder and runs a private session bus in it as a Program; its environment()
 * points other programs at both. Because those variables contain the folder's path, the destructor
 * can find leftover processes by searching for that path, even when they are no longer children of
 * anything the test started. The process queries work on snapshots, so a process may start or end
 * between two steps.
 */
#include "e2e/program.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace pembrel::e2e {

namespace {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';
  std::string name;  // as /proc shows it, at most 15 characters
  unsigned long long startedTicks = 0;
};

// Every process of the system, as /proc lists it now.
std::vector<ProcessEntry> allProcesses() {
  std::vector<ProcessEntry> processes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // A process can end after it was listed; its text is then empty, no parentheses are found and
    // it is skipped.
    const std::string text = fileText(entry.path() / "stat");
    const std::size_t open = text.find('(');
    // The name may itself contain spaces and parentheses, so it runs from the first "(" to the
    // last ")". In "42 (a) b) S 1" these are at 3 and 8, the name is "a) b" and the fields start
    // at "S".
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
      continue;
    }
    ProcessEntry process;
    process.pid = static_cast<pid_t>(std::stol(name));
    process.name = text.substr(open + 1, close - open - 1);
    std::istringstream fields(text.substr(close + 2));
    fields >> process.state >> process.parent;
    // The start time is the 22nd field; the state was the 3rd.
    std::string skipped;
    // State and parent were fields 3 and 4, so this skips the 17 fields from 5 to 21.
    for (int field = 5; field < 22; ++field) {
      fields >> skipped;
    }
    fields >> process.startedTicks;
    processes.push_back(process);
  }
  return processes;
}

// Every process whose parent chain leads to `root`, `root` included.
std::vector<pid_t> processTree(pid_t root) {
  // The walk goes breadth first, with the growing list as its own queue. It uses an index because
  // push_back may move the elements. The root is in the result even if it no longer runs, and a
  // process whose parent died has been given a new parent and may no longer be reached.
  std::map<pid_t, std::vector<pid_t>> children;
  for (const ProcessEntry& process : allProcesses()) {
    children[process.parent].push_back(process.pid);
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
    // The colon keeps out lines such as "Pss_Anon:". strtol skips the blanks after it and stops
    // before "kB". An unreadable file counts as 0.
    if (line.rfind("Pss:", 0) == 0) {
      return std::strtol(line.c_str() + 4, nullptr, 10);
    }
  }
  return 0;
}

// The words of a NUL-separated /proc file, joined with spaces.
std::string procWords(pid_t pid, const char* file) {
  std::string text = fileText("/proc/" + std::to_string(pid) + "/" + file);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

}  // namespace

std::string fileText(const std::filesystem::path& file) {
  // Files in /proc report a size of 0, so the text is read to its end rather than by size. A file
  // that does not open gives an empty string.
  std::ifstream stream(file, std::ios::binary);
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // the read failed half way (the process is gone)
  }
  return text;
}

std::vector<pid_t> processesNamed(pid_t root, const std::string& name) {
  // The tree and the list below are two snapshots, and a process must be in both; one started in
  // between is left out. Zombies (state "Z") still have an entry but have already ended.
  const std::vector<pid_t> tree = processTree(root);
  std::vector<pid_t> named;
  for (const ProcessEntry& process : allProcesses()) {
    if (process.name == name && process.state != 'Z' &&
        std::find(tree.begin(), tree.end(), process.pid) != tree.end()) {
      named.push_back(process.pid);
    }
  }
  return named;
}

std::vector<ProcessMemory> processMemory(pid_t root) {
  const std::vector<pid_t> tree = processTree(root);
  std::vector<ProcessMemory> found;
  for (const ProcessEntry& process : allProcesses()) {
    if (process.state != 'Z' && std::find(tree.begin(), tree.end(), process.pid) != tree.end()) {
      found.push_back({process.pid, process.parent, process.name, process.startedTicks,
                       pssKilobytes(process.pid)});
    }
  }
  // Start times are coarse clock ticks; the stable sort leaves processes with the same tick in the
  // order they were listed.
  std::stable_sort(found.begin(), found.end(), [](const auto& one, const auto& other) {
    return one.startedTicks < other.startedTicks;
  });
  return found;
}

std::vector<RunningProcess> processesMentioning(const std::string& text) {
  std::vector<RunningProcess> found;
  for (const ProcessEntry& process : allProcesses()) {
    if (process.pid == ::getpid() || process.state == 'Z') {
      continue;  // the test itself, and processes that have ended but are not reaped yet
    }
    // The environment is searched too, because a helper may carry the text there without having it
    // on its command line. A process whose files may not be read yields empty text and does not
    // match.
    const std::string command = procWords(process.pid, "cmdline");
    if (command.find(text) != std::string::npos ||
        procWords(process.pid, "environ").find(text) != std::string::npos) {
      found.push_back({process.pid, command.empty() ? process.name : command});
    }
  }
  return found;
}

std::filesystem::path findProgram(const std::string& name) {
  // GLib returns a newly allocated string, or null when nothing is found, and g_free accepts null.
  gchar* found = g_find_program_in_path(name.c_str());
  const std::filesystem::path path = found ? found : "";
  g_free(found);
  return path;
}

bool openTestDisplay() {
  // Must come before GTK starts. Nothing can exist below /dev/null, so connecting fails instead of
  // launching a bus; FALSE leaves an address that is already set.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", FALSE);
  return gtk_init_check(nullptr, nullptr);
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so a limit of 0 still checks once, and there is one
  // last check after the sleep that passes the deadline.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Returns null only when fork fails. A program that cannot be executed still gives a Program,
// whose wait() then answers 127.
std::unique_ptr<Program> Program::start(const Launch& launch) {
  // Everything the child needs is built before fork: after it, only exec may follow.
  std::map<std::string, std::string> variables;
  for (char** item = environ; *item; ++item) {
    const std::string entry = *item;
    // Split at the first "=", since values may contain more of them: "A=b=c" is A with "b=c".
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
  // Pointers are taken once the list of strings is complete, because growing it could move the
  // strings and leave the pointers dangling. The same goes for the words below.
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
  // Appending lets several programs share one log without erasing earlier output. The descriptor
  // itself closes on exec, while its copies on standard output and error stay open.
  const int log = ::open(launch.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(log);
    return nullptr;
  }
  // Both parent and child set the group, so it exists whichever runs first: the parent may signal
  // it right away. _exit leaves the test's exit handlers and buffered output, copied by fork,
  // alone.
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
  // The constructor is private, so std::make_unique cannot call it.
  return std::unique_ptr<Program>(new Program(pid));
}

Program::~Program() {
  // No status means the program was not reaped yet, so it must be waited for after the kill or it
  // would stay a zombie.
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
      // A death by signal is given as shells do, 128 plus its number, so SIGKILL (9) becomes 137.
      // The status is kept because a process can be reaped only once; later calls return it at
      // once.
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
  // Once the program is reaped, the system may give its number to another process.
  if (!status_) {
    ::kill(pid_, number);
  }
}

void Program::signalGroup(int number) {
  ::kill(-pid_, number);
}

long Program::proportionalKilobytes() const {
  long total = 0;
  for (const ProcessMemory& process : processMemory(pid_)) {
    total += process.kilobytes;
  }
  return total;
}

Sandbox::Sandbox() {
  // mkdtemp writes the chosen name over the X's, so it needs a writable array.
  char pattern[] = "/tmp/pembrel-e2e-XXXXXX";
  root_ = ::mkdtemp(pattern);
  // The runtime folder is then closed to other users, as the XDG base directory rules demand of
  // XDG_RUNTIME_DIR.
  for (const char* folder : {"data", "runtime", "cache", "config", "share"}) {
    std::filesystem::create_directories(root_ / folder);
  }
  ::chmod((root_ / "runtime").c_str(), 0700);
  // Without a bus of its own, the program would start one on the display (dbus-launch), and that
  // bus, with the accessibility services it starts, would outlive the run.
  Launch bus;
  bus.program = findProgram("dbus-daemon");
  // With --nofork the daemon stays the process that was started, so its pid and group remain the
  // ones Program signals.
  bus.arguments = {"--session", "--nofork", "--address=" + sessionBusAddress()};
  bus.environment = environment();
  bus.log = root_ / "session-bus.log";
  if (!bus.program.empty()) {
    sessionBus_ = Program::start(bus);
  }
  // Without a bus this fails at once instead of waiting 20 seconds. The socket file shows that the
  // daemon has come up. ASSERT macros return from the function and cannot be used in a
  // constructor.
  EXPECT_TRUE(sessionBus_ &&
              eventually([&] { return std::filesystem::exists(root_ / "session-bus"); },
                         std::chrono::seconds(20)))
      << "the test's session bus did not start: " << fileText(bus.log);
}

Sandbox::~Sandbox() {
  if (sessionBus_) {
    // What the bus started stays in its process group; ended politely first, so that the
    // accessibility bus launcher takes its announcement off the display.
    sessionBus_->signalGroup(SIGTERM);
    sessionBus_->wait(std::chrono::seconds(10));
    // Kills whatever of the bus's group ignored SIGTERM, before the search for leftovers.
    sessionBus_.reset();
  }
  // The engine's helpers notice their program's end on their own; give them the time.
  if (!eventually([&] { return processesMentioning(root_.string()).empty(); },
                  std::chrono::seconds(30))) {
    std::string left;
    // Searched again to name the processes still there; they are killed so that they do not run on
    // into later tests or write to the folder while it is removed.
    for (const RunningProcess& process : processesMentioning(root_.string())) {
      left += "\n  " + std::to_string(process.pid) + ": " + process.command;
      ::kill(process.pid, SIGKILL);
    }
    ADD_FAILURE() << "Processes started from " << root_.string() << " still ran:" << left;
  }
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::map<std::string, std::string> Sandbox::environment() const {
  return {{"PEMBREL_DATA_DIR", dataDir().string()},
          {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
          {"XDG_CACHE_HOME", (root_ / "cache").string()},
          {"XDG_CONFIG_HOME", (root_ / "config").string()},
          {"XDG_DATA_HOME", (root_ / "share").string()},
          {"HOME", root_.string()},
          {"DBUS_SESSION_BUS_ADDRESS", sessionBusAddress()}};
}

}  // namespace pembrel::e2e
