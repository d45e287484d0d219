/*
 * Spawns a program with the current environment and returns without waiting for it.
 */
#include "update/restart.h"

#include <spawn.h>

#include <cstring>

extern char** environ;

namespace pembrel::update {

Status startNewInstance(const std::filesystem::path& executable,
                        const std::vector<std::string>& arguments) {
  const std::string program = executable.string();
  // argv[0] is the program path by convention. The pointers borrow from `program` and `arguments`,
  // which outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (const int failed = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
      failed != 0) {
    return Error("Pembrel could not start again: " + std::string(std::strerror(failed)) + ".");
  }
  return {};
}

}  // namespace pembrel::update
