#include "app/open_path.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

extern char** environ;

namespace pembrel::app {

namespace {

// A "file://" address with every byte escaped that could end the path or, for dbus-send, split
// its list (the comma).
std::string fileAddress(const std::string& path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string address = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || std::strchr("/-._~", c) != nullptr) {
      address += c;
    } else {
      address += '%';
      address += kDigits[byte >> 4];
      address += kDigits[byte & 0xf];
    }
  }
  return address;
}

// Starts a program found on the search path; a thread of its own collects it when it ends and
// then runs `ended` with whether it succeeded.
Status start(std::vector<std::string> arguments, std::function<void(bool)> ended = nullptr) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t child = 0;
  if (const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
      error != 0) {
    return Error("Pembrel could not start " + arguments[0] + ": " + std::strerror(error));
  }
  std::thread([child, ended = std::move(ended)] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended) {
      ended(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }).detach();
  return {};
}

}  // namespace

Status openWithDesktop(const std::string& path, bool select) {
  if (path.empty()) {
    return Error("No file selected");
  }
  if (!select) {
    return start({"xdg-open", fileAddress(path)});
  }
  // The file manager's own interface selects the file; without one, its folder opens instead.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return start(
      {"dbus-send", "--session", "--print-reply", "--type=method_call",
       "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
       "org.freedesktop.FileManager1.ShowItems", "array:string:" + fileAddress(path), "string:"},
      [folder](bool shown) {
        if (!shown) {
          (void)start({"xdg-open", fileAddress(folder)});
        }
      });
}

}  // namespace pembrel::app
