/*
 * Runs the minisign command line tool as a child process and hands its results back as text. The
 * constructor makes the key pair on disk, sign() later uses the secret key file from there, and
 * both go through runProgram and throw on a nonzero result. The signature travels through a file
 * beside the signed one, which is read back once the tool has exited.
 */
#include "update/minisign_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace pembrel::update::testing {

int runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    // The pointers borrow from `arguments`, which must stay unchanged until the spawn has
    // returned.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string target = output.empty() ? "/dev/null" : output.string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, target.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added, so stderr is joined to the already redirected
  // stdout. Added earlier, it would follow the caller's stdout instead.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  // A program ended by a signal has no exit status, so it gives -1 just as a failed spawn does.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

MinisignKey::MinisignKey(const std::filesystem::path& folder)
    : publicFile_(folder / "minisign.pub"), secretFile_(folder / "minisign.key") {
  std::filesystem::create_directories(folder);
  if (runProgram({"minisign", "-G", "-W", "-f", "-p", publicFile_.string(), "-s",
                  secretFile_.string()}) != 0) {
    throw std::runtime_error("minisign -G failed: is minisign installed (scripts/setup)?");
  }
}

std::string MinisignKey::publicKey() const {
  return readFile(publicFile_);
}

std::string MinisignKey::sign(const std::filesystem::path& file, bool legacy,
                              const std::string& trustedComment) const {
  const std::filesystem::path signature = file.string() + ".minisig";
  std::vector<std::string> command{
      "minisign", "-S", "-s", secretFile_.string(), "-x", signature.string(), "-m", file.string()};
  if (legacy) {
    command.push_back("-l");
  }
  // An empty comment leaves out -t, so minisign writes its default trusted comment.
  if (!trustedComment.empty()) {
    command.insert(command.end(), {"-t", trustedComment});
  }
  if (runProgram(command) != 0) {
    throw std::runtime_error("minisign -S failed for " + file.string());
  }
  return readFile(signature);
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pembrel::update::testing
