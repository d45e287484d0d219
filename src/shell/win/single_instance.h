#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "shell/handover.h"

// One running process per instance identifier and user. The first launch owns a named pipe
// whose access list admits only its own user and which it alone may serve (the first instance
// of the name); a later launch with the same identifier connects, checks that the server runs
// as the same user, hands over its arguments and working folder, and ends. The running
// instance checks each client's user the same way before it reads a byte.
namespace pembrel::shell::win {

// A kernel handle closed when it goes away.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle();

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release();

 private:
  HANDLE handle_ = nullptr;
};

// The pipe name of `id` for the current user: \\.\pipe\pembrel-<digest of user and id>.
Result<std::wstring> instancePipeName(const std::string& id);

class SingleInstance {
 public:
  // Becomes the running instance for `id`, or finds the one already running.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::string& id);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool primary() const { return primary_; }

  // Running instance: answers later launches on a thread of its own; `received` runs there,
  // once per valid handover from a process of this user. Everything else is dropped.
  void listen(std::function<void(Handover)> received);
  // Later launch: hands the launch over; fails when the running instance does not take it.
  Status handOver(const Handover& handover);

 private:
  SingleInstance() = default;
  void serve(const std::function<void(Handover)>& received);
  void answer(HANDLE pipe, const std::function<void(Handover)>& received);

  std::wstring name_;
  bool primary_ = false;
  OwnedHandle pipe_;  // the waiting server instance, or the client's connection
  OwnedHandle stop_;  // set to end the listening thread
  std::thread thread_;
};

}  // namespace pembrel::shell::win
