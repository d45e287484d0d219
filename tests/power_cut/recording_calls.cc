/*
 * Performs file-system calls through the base class and writes down the successful ones under the
 * root as operations for the disk model. A file is known by a number: names_ finds it by path and
 * open_ by descriptor, so writes and flushes through a descriptor still reach the right file after
 * a rename. The mutex guards these maps and the list, but not the real calls themselves. Each
 * operation is stamped with the steps finished so far, so stepDone() belongs right after the last
 * call of a step.
 */
#include "power_cut/recording_calls.h"

#include <fcntl.h>

namespace pembrel::powercut {

namespace fs = std::filesystem;

int RecordingCalls::open(const char* path, int flags, mode_t mode) {
  const int fd = FileSystemCalls::open(path, flags, mode);
  const std::lock_guard lock(mutex_);
  const std::optional<std::string> name = relative(path);
  if (fd < 0 || !name) {
    return fd;
  }
  if ((flags & O_DIRECTORY) != 0) {
    // Folder descriptors are kept apart from files, which lets fsync() tell a folder flush from a
    // file flush.
    folders_[fd] = *name;
    return fd;
  }
  const auto existing = names_.find(*name);
  if (existing == names_.end() && (flags & O_CREAT) == 0) {
    return fd;  // a file from before the recording: only read
  }
  const int file = existing != names_.end() ? existing->second : create(*name);
  if ((flags & O_TRUNC) != 0) {
    record(Operation::Kind::Truncate, [&](Operation& truncate) { truncate.file = file; });
  }
  // A file opened again (to flush it, say) is the same file.
  open_[fd] = {file, 0};
  return fd;
}

int RecordingCalls::mkstemps(char* pattern, int suffixLength) {
  const int fd = FileSystemCalls::mkstemps(pattern, suffixLength);
  const std::lock_guard lock(mutex_);
  // The pattern is read after the call, when mkstemps has replaced its X's with the real name.
  if (const std::optional<std::string> name = relative(pattern); fd >= 0 && name) {
    open_[fd] = {create(*name), 0};
  }
  return fd;
}

ssize_t RecordingCalls::write(int fd, const void* bytes, std::size_t size) {
  const ssize_t written = FileSystemCalls::write(fd, bytes, size);
  const std::lock_guard lock(mutex_);
  // Only what was really written counts: if 3 of 10 bytes go through, 3 are recorded and the
  // position moves by 3.
  if (const auto file = open_.find(fd); written > 0 && file != open_.end()) {
    record(Operation::Kind::Write, [&](Operation& write) {
      write.file = file->second.file;
      write.offset = file->second.position;
      write.bytes.assign(static_cast<const char*>(bytes), static_cast<size_t>(written));
    });
    file->second.position += static_cast<size_t>(written);
  }
  return written;
}

int RecordingCalls::fsync(int fd) {
  const int result = FileSystemCalls::fsync(fd);
  const std::lock_guard lock(mutex_);
  // A failed flush guarantees nothing, so the changes stay pending on the modelled disk.
  if (result != 0) {
    return result;
  }
  // An omitted sync was still performed above and its result is returned; it is only absent from
  // the record.
  if (const auto folder = folders_.find(fd); folder != folders_.end() && !omit_.folderSyncs) {
    record(Operation::Kind::SyncFolder, [&](Operation& sync) { sync.path = folder->second; });
  }
  if (const auto file = open_.find(fd); file != open_.end() && !omit_.fileSyncs) {
    record(Operation::Kind::SyncFile, [&](Operation& sync) { sync.file = file->second.file; });
  }
  return result;
}

int RecordingCalls::close(int fd) {
  {
    // Forgotten before the real close: once closed, the descriptor number may be handed to another
    // thread's open(), and erasing later would drop that new entry.
    const std::lock_guard lock(mutex_);
    folders_.erase(fd);
    open_.erase(fd);
  }
  return FileSystemCalls::close(fd);
}

int RecordingCalls::rename(const char* from, const char* to) {
  const int result = FileSystemCalls::rename(from, to);
  const std::lock_guard lock(mutex_);
  const std::optional<std::string> source = relative(from);
  const std::optional<std::string> target = relative(to);
  if (result == 0 && source && target) {
    record(Operation::Kind::Rename, [&](Operation& move) {
      move.path = *source;
      move.to = *target;
    });
    // Names below a moved folder move with it.
    const std::string inside = *source + "/";
    // Renamed entries are collected aside, so the loop does not meet names it has just added.
    std::map<std::string, int> moved;
    for (auto name = names_.begin(); name != names_.end();) {
      // When "a" becomes "b", "a/x" becomes "b/x"; the slash in `inside` keeps a sibling such as
      // "ab" where it is.
      if (name->first == *source || name->first.starts_with(inside)) {
        moved[*target + name->first.substr(source->size())] = name->second;
        name = names_.erase(name);
      } else {
        ++name;
      }
    }
    names_.insert(moved.begin(), moved.end());
  }
  return result;
}

int RecordingCalls::unlink(const char* path) {
  const int result = FileSystemCalls::unlink(path);
  const std::lock_guard lock(mutex_);
  if (const std::optional<std::string> name = relative(path); result == 0 && name) {
    record(Operation::Kind::Unlink, [&](Operation& remove) { remove.path = *name; });
    // Only the name is forgotten; a descriptor still open keeps its file number, and writes
    // through it are still recorded.
    names_.erase(*name);
  }
  return result;
}

int RecordingCalls::mkdir(const char* path, mode_t mode) {
  const int result = FileSystemCalls::mkdir(path, mode);
  const std::lock_guard lock(mutex_);
  if (const std::optional<std::string> name = relative(path); result == 0 && name) {
    record(Operation::Kind::MakeFolder, [&](Operation& make) { make.path = *name; });
  }
  return result;
}

void RecordingCalls::stepDone() {
  const std::lock_guard lock(mutex_);
  ++stepsDone_;
}

std::vector<Operation> RecordingCalls::operations() const {
  const std::lock_guard lock(mutex_);
  return operations_;
}

std::optional<std::string> RecordingCalls::relative(const char* path) const {
  // Compares the text of the paths without resolving links, so callers must spell the root as it
  // was given here.
  const fs::path inside = fs::path(path).lexically_relative(root_);
  if (inside.empty() || *inside.begin() == "..") {
    return std::nullopt;
  }
  // The root itself becomes an empty path, which the disk model takes as folder 0.
  return inside == "." ? std::string() : inside.generic_string();
}

int RecordingCalls::create(const std::string& name) {
  const int file = nextFile_++;
  names_[name] = file;
  record(Operation::Kind::Create, [&](Operation& create) {
    create.path = name;
    create.file = file;
  });
  return file;
}

}  // namespace pembrel::powercut
