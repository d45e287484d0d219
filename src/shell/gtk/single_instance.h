#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/file_descriptor.h"
#include "shell/handover.h"

// One running process per instance identifier. The first launch holds a lock file and listens on
// a Unix socket beside it, in a folder only its user can enter; a later launch with the same
// identifier connects, checks that the listener runs as the same user, hands over its arguments
// and working folder, and ends. The running instance removes both files when it ends. No session
// bus is needed.
namespace pembrel::shell::gtk {

// The folder where launches meet: the user's runtime folder when it is private, otherwise a
// folder of ours in /tmp made private to the user. Refuses a folder someone else could enter.
Result<std::filesystem::path> instanceFolder();

class SingleInstance {
 public:
  // Becomes the running instance for `id` in `folder`, or finds the one already running.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& folder,
                                                       const std::string& id);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool primary() const { return listener_.valid(); }

  // Running instance: answers later launches on a thread of its own; `received` runs there, once
  // per valid handover from a process of user `peer`. Everything else is refused and dropped.
  void listen(std::function<void(Handover)> received, uid_t peer);
  // Later launch: hands the launch over; fails when the running instance does not take it.
  Status handOver(const Handover& handover);

 private:
  SingleInstance() = default;
  void serve(const std::function<void(Handover)>& received, uid_t peer);
  void answer(const FileDescriptor& connection, const std::function<void(Handover)>& received,
              uid_t peer);

  std::filesystem::path socketPath_;
  std::filesystem::path lockPath_;
  FileDescriptor lock_;      // held for the running instance's lifetime
  FileDescriptor listener_;  // running instance only
  FileDescriptor server_;    // later launch only: the connection to the running instance
  FileDescriptor wakeRead_;  // closing wakeWrite_ ends the listening thread
  FileDescriptor wakeWrite_;
  std::thread thread_;
};

}  // namespace pembrel::shell::gtk
