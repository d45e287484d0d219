#pragma once

#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/files_system_calls.h"

namespace pembrel::model {

// A store folder of its own under the system's temporary folder, removed afterwards.
class StoreFolder {
 public:
  StoreFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pembrel-store-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  StoreFolder(const StoreFolder&) = delete;
  StoreFolder& operator=(const StoreFolder&) = delete;
  ~StoreFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The file helpers' calls, with the names that files were renamed to, in order; while it is
// closed, the first rename waits at the gate. Installed for its lifetime.
class RenameLog : public FileSystemCalls {
 public:
  RenameLog() { useFileSystemCalls(this); }
  RenameLog(const RenameLog&) = delete;
  RenameLog& operator=(const RenameLog&) = delete;
  ~RenameLog() override { useFileSystemCalls(nullptr); }

  int rename(const char* from, const char* to) override {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    waiting_ = false;
    names_.push_back(std::filesystem::path(to).filename().string());
    return FileSystemCalls::rename(from, to);
  }

  void closeGate() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }
  void openGate() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Waits until a rename waits at the closed gate.
  void awaitWaiting() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }
  // The names renamed to since the last call.
  std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(names_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  bool waiting_ = false;
  std::vector<std::string> names_;
};

}  // namespace pembrel::model
