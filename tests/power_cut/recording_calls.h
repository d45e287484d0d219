#pragma once

// Recording the file-system calls of a process that must survive a power cut. The calls are
// performed as usual through the file helpers' seam; those under one folder are also written
// down as the disk sees them, so that disk.h can work out what a power cut at any point keeps.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/files_system_calls.h"

namespace pembrel::powercut {

// One file-system operation as the disk sees it, with paths relative to the recorded folder.
struct Operation {
  enum class Kind { Create, Write, Truncate, SyncFile, SyncFolder, Rename, Unlink, MakeFolder };
  Kind kind = Kind::Create;
  std::string path;  // the entry, or the folder flushed
  std::string to;    // Rename: the new name
  int file = -1;     // the file's number (Create, Write, Truncate, SyncFile)
  std::size_t offset = 0;
  std::string bytes;  // Write
  int stepsDone = 0;  // how many steps (saves, installs) had finished before this operation
};

// Flushes the recorder leaves out, as if the writer had never asked for them: a check must
// then find lost or damaged files.
struct Omissions {
  bool fileSyncs = false;
  bool folderSyncs = false;
};

// Performs every call and records those under `root`.
class RecordingCalls : public FileSystemCalls {
 public:
  RecordingCalls(std::filesystem::path root, Omissions omit)
      : root_(std::move(root)), omit_(omit) {}

  int open(const char* path, int flags, mode_t mode) override;
  int mkstemps(char* pattern, int suffixLength) override;
  ssize_t write(int fd, const void* bytes, std::size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int mkdir(const char* path, mode_t mode) override;

  // A step finished: everything it wrote must survive from here on.
  void stepDone();

  std::vector<Operation> operations() const;

 private:
  struct OpenFile {
    int file;
    std::size_t position;
  };

  std::optional<std::string> relative(const char* path) const;
  int create(const std::string& name);
  // Records an operation of `kind`; `fill` sets its other members.
  template <typename Fill>
  void record(Operation::Kind kind, Fill fill) {
    Operation operation;
    operation.kind = kind;
    fill(operation);
    operation.stepsDone = stepsDone_;
    operations_.push_back(std::move(operation));
  }

  const std::filesystem::path root_;
  const Omissions omit_;
  mutable std::mutex mutex_;
  std::vector<Operation> operations_;
  std::map<int, std::string> folders_;  // open folders by descriptor
  std::map<int, OpenFile> open_;        // open files by descriptor
  std::map<std::string, int> names_;    // the file each name holds now
  int nextFile_ = 0;
  int stepsDone_ = 0;
};

// Routes the file helpers through `calls` while it lives.
class Recording {
 public:
  explicit Recording(FileSystemCalls& calls) { useFileSystemCalls(&calls); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() { useFileSystemCalls(nullptr); }
};

}  // namespace pembrel::powercut
