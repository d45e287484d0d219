#pragma once

// Power cuts, simulated. A killed process keeps what the kernel already has; a power cut keeps
// only what was flushed. The store's saves run with their file-system calls recorded; at a cut
// point the folder is rebuilt as a disk could hold it after the power failed there: data and
// folder entries that were not flushed may each be lost or kept, and a file's unflushed writes
// may be kept in part or read back as zeros. Restore must then give every record whole, old or
// new, and never older than a save that had finished.

#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/files_system_calls.h"
#include "base/json.h"
#include "model/store.h"
#include "store_generations.h"

namespace pembrel::model::powercut {

namespace fs = std::filesystem;

// One file-system operation as the disk sees it, with paths relative to the recorded folder.
struct Operation {
  enum class Kind { Create, Write, Truncate, SyncFile, SyncFolder, Rename, Unlink, MakeFolder };
  Kind kind = Kind::Create;
  std::string path;  // the entry, or the folder flushed
  std::string to;    // Rename: the new name
  int file = -1;     // the file's number (Create, Write, Truncate, SyncFile)
  std::size_t offset = 0;
  std::string bytes;  // Write
  int savesDone = 0;  // how many saves had finished before this operation
};

// Flushes the recorder leaves out, as if the writer had never asked for them: the check must
// then find lost or damaged records.
struct Omissions {
  bool fileSyncs = false;
  bool folderSyncs = false;
};

// Performs every call and records those under `root`.
class RecordingCalls : public FileSystemCalls {
 public:
  RecordingCalls(fs::path root, Omissions omit) : root_(std::move(root)), omit_(omit) {}

  int open(const char* path, int flags, mode_t mode) override {
    const int fd = FileSystemCalls::open(path, flags, mode);
    const std::lock_guard lock(mutex_);
    const std::optional<std::string> name = relative(path);
    if (fd < 0 || !name) {
      return fd;
    }
    if ((flags & O_DIRECTORY) != 0) {
      folders_[fd] = *name;
    } else if ((flags & O_CREAT) != 0) {
      const auto existing = names_.find(*name);
      const int file = existing != names_.end() ? existing->second : create(*name);
      if ((flags & O_TRUNC) != 0) {
        record(Operation::Kind::Truncate, [&](Operation& truncate) { truncate.file = file; });
      }
      open_[fd] = {file, 0};
    }
    return fd;
  }

  int mkstemps(char* pattern, int suffixLength) override {
    const int fd = FileSystemCalls::mkstemps(pattern, suffixLength);
    const std::lock_guard lock(mutex_);
    if (const std::optional<std::string> name = relative(pattern); fd >= 0 && name) {
      open_[fd] = {create(*name), 0};
    }
    return fd;
  }

  ssize_t write(int fd, const void* bytes, std::size_t size) override {
    const ssize_t written = FileSystemCalls::write(fd, bytes, size);
    const std::lock_guard lock(mutex_);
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

  int fsync(int fd) override {
    const int result = FileSystemCalls::fsync(fd);
    const std::lock_guard lock(mutex_);
    if (result != 0) {
      return result;
    }
    if (const auto folder = folders_.find(fd); folder != folders_.end() && !omit_.folderSyncs) {
      record(Operation::Kind::SyncFolder, [&](Operation& sync) { sync.path = folder->second; });
    }
    if (const auto file = open_.find(fd); file != open_.end() && !omit_.fileSyncs) {
      record(Operation::Kind::SyncFile, [&](Operation& sync) { sync.file = file->second.file; });
    }
    return result;
  }

  int close(int fd) override {
    {
      const std::lock_guard lock(mutex_);
      folders_.erase(fd);
      open_.erase(fd);
    }
    return FileSystemCalls::close(fd);
  }

  int rename(const char* from, const char* to) override {
    const int result = FileSystemCalls::rename(from, to);
    const std::lock_guard lock(mutex_);
    const std::optional<std::string> source = relative(from);
    const std::optional<std::string> target = relative(to);
    if (result == 0 && source && target) {
      record(Operation::Kind::Rename, [&](Operation& move) {
        move.path = *source;
        move.to = *target;
      });
      names_[*target] = names_[*source];
      names_.erase(*source);
    }
    return result;
  }

  int unlink(const char* path) override {
    const int result = FileSystemCalls::unlink(path);
    const std::lock_guard lock(mutex_);
    if (const std::optional<std::string> name = relative(path); result == 0 && name) {
      record(Operation::Kind::Unlink, [&](Operation& remove) { remove.path = *name; });
      names_.erase(*name);
    }
    return result;
  }

  int mkdir(const char* path, mode_t mode) override {
    const int result = FileSystemCalls::mkdir(path, mode);
    const std::lock_guard lock(mutex_);
    if (const std::optional<std::string> name = relative(path); result == 0 && name) {
      record(Operation::Kind::MakeFolder, [&](Operation& make) { make.path = *name; });
    }
    return result;
  }

  // A save finished: everything it wrote must survive from here on.
  void saveDone() {
    const std::lock_guard lock(mutex_);
    ++savesDone_;
  }

  std::vector<Operation> operations() const {
    const std::lock_guard lock(mutex_);
    return operations_;
  }

 private:
  struct OpenFile {
    int file;
    std::size_t position;
  };

  std::optional<std::string> relative(const char* path) const {
    const fs::path inside = fs::path(path).lexically_relative(root_);
    if (inside.empty() || *inside.begin() == "..") {
      return std::nullopt;
    }
    return inside == "." ? std::string() : inside.generic_string();
  }
  int create(const std::string& name) {
    const int file = nextFile_++;
    names_[name] = file;
    record(Operation::Kind::Create, [&](Operation& create) {
      create.path = name;
      create.file = file;
    });
    return file;
  }
  // Records an operation of `kind`; `fill` sets its other members.
  template <typename Fill>
  void record(Operation::Kind kind, Fill fill) {
    Operation operation;
    operation.kind = kind;
    fill(operation);
    operation.savesDone = savesDone_;
    operations_.push_back(std::move(operation));
  }

  const fs::path root_;
  const Omissions omit_;
  mutable std::mutex mutex_;
  std::vector<Operation> operations_;
  std::map<int, std::string> folders_;  // open folders by descriptor
  std::map<int, OpenFile> open_;        // open files by descriptor
  std::map<std::string, int> names_;    // the file each name holds now
  int nextFile_ = 0;
  int savesDone_ = 0;
};

// What survives of the changes that were not flushed.
enum class Kept { None, All, Some };
// What survives of a file's unflushed writes; Zeros: the file has its new size but reads back
// zeros where the unflushed writes went.
enum class DataKept { None, All, Some, Zeros };

struct Cut {
  Kept entries;
  DataKept data;
};

inline std::string describe(const Cut& cut) {
  static constexpr const char* kKept[] = {"lost", "kept", "partly kept"};
  static constexpr const char* kData[] = {"lost", "kept", "partly kept", "zeros"};
  return std::string("unflushed entries ") + kKept[static_cast<int>(cut.entries)] +
         ", unflushed data " + kData[static_cast<int>(cut.data)];
}

// A folder as a disk could hold it: relative path -> content, and the folders.
struct Image {
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
};

// The disk after a sequence of operations: what is flushed, and what is only in memory.
class Disk {
 public:
  Disk() { folders_[""]; }  // the recorded folder, on the disk before the first operation

  void apply(const Operation& operation) {
    using Kind = Operation::Kind;
    switch (operation.kind) {
      case Kind::Create:
        files_[operation.file];
        change(operation.path,
               Change{Change::Kind::Add, name(operation.path), {}, Entry{false, operation.file}});
        break;
      case Kind::MakeFolder:
        folders_[operation.path];
        change(operation.path,
               Change{Change::Kind::Add, name(operation.path), {}, Entry{true, -1}});
        break;
      case Kind::Write:
      case Kind::Truncate: {
        File& file = files_[operation.file];
        write(file.current, operation, false);
        file.pending.push_back(operation);
        break;
      }
      case Kind::SyncFile: {
        File& file = files_[operation.file];
        file.flushed = file.current;
        file.pending.clear();
        break;
      }
      case Kind::SyncFolder: {
        Folder& folder = folders_[operation.path];
        folder.flushed = folder.current;
        folder.pending.clear();
        break;
      }
      case Kind::Rename:
        change(operation.path,
               Change{Change::Kind::Move, name(operation.path), name(operation.to), {}});
        break;
      case Kind::Unlink:
        change(operation.path, Change{Change::Kind::Remove, name(operation.path), {}, {}});
        break;
    }
  }

  // The folder as the disk holds it after a power cut now.
  Image afterPowerCut(const Cut& cut, std::mt19937& random) const {
    Image image;
    collect("", cut, random, image);
    return image;
  }

 private:
  struct Entry {
    bool folder = false;
    int file = -1;
  };
  struct Change {
    enum class Kind { Add, Remove, Move } kind;
    std::string name;
    std::string to;  // Move
    Entry entry;     // Add
  };
  struct Folder {
    std::map<std::string, Entry> flushed, current;
    std::vector<Change> pending;
  };
  struct File {
    std::string flushed, current;
    std::vector<Operation> pending;  // writes and truncations since the last flush
  };

  static std::string parent(const std::string& path) {
    return fs::path(path).parent_path().generic_string();
  }
  static std::string name(const std::string& path) {
    return fs::path(path).filename().generic_string();
  }
  static void perform(std::map<std::string, Entry>& entries, const Change& change) {
    switch (change.kind) {
      case Change::Kind::Add:
        entries[change.name] = change.entry;
        break;
      case Change::Kind::Remove:
        entries.erase(change.name);
        break;
      case Change::Kind::Move:
        // A move whose source entry never reached the disk moves nothing.
        if (const auto source = entries.find(change.name); source != entries.end()) {
          const Entry moved = source->second;
          entries.erase(source);
          entries[change.to] = moved;
        }
        break;
    }
  }
  // Applies a write or truncation; `zeros` writes zeros in place of the bytes.
  static void write(std::string& content, const Operation& operation, bool zeros) {
    if (operation.kind == Operation::Kind::Truncate) {
      content.clear();
      return;
    }
    const std::size_t end = operation.offset + operation.bytes.size();
    if (content.size() < end) {
      content.resize(end, '\0');
    }
    if (zeros) {
      std::fill_n(content.begin() + static_cast<std::ptrdiff_t>(operation.offset),
                  operation.bytes.size(), '\0');
    } else {
      content.replace(operation.offset, operation.bytes.size(), operation.bytes);
    }
  }

  void change(const std::string& path, Change entryChange) {
    Folder& folder = folders_[parent(path)];
    perform(folder.current, entryChange);
    folder.pending.push_back(std::move(entryChange));
  }

  static bool keep(Kept kept, std::mt19937& random) {
    return kept == Kept::All || (kept == Kept::Some && random() % 2 == 0);
  }

  std::string contentAfterCut(const File& file, DataKept kept, std::mt19937& random) const {
    std::string content = file.flushed;
    switch (kept) {
      case DataKept::None:
        break;
      case DataKept::All:
        content = file.current;
        break;
      case DataKept::Zeros:
        for (const Operation& pending : file.pending) {
          write(content, pending, true);
        }
        break;
      case DataKept::Some: {
        // The disk took the writes in order and stopped somewhere, maybe within one.
        const std::size_t whole = random() % (file.pending.size() + 1);
        for (std::size_t i = 0; i < whole; ++i) {
          write(content, file.pending[i], false);
        }
        if (whole < file.pending.size()) {
          Operation part = file.pending[whole];
          part.bytes.resize(random() % (part.bytes.size() + 1));
          write(content, part, false);
        }
        break;
      }
    }
    return content;
  }

  void collect(const std::string& path, const Cut& cut, std::mt19937& random, Image& image) const {
    const Folder& folder = folders_.at(path);
    std::map<std::string, Entry> entries = folder.flushed;
    for (const Change& pending : folder.pending) {
      if (keep(cut.entries, random)) {
        perform(entries, pending);
      }
    }
    for (const auto& [entryName, entry] : entries) {
      const std::string inside = path.empty() ? entryName : path + "/" + entryName;
      if (entry.folder) {
        image.folders.push_back(inside);
        collect(inside, cut, random, image);
      } else {
        image.files[inside] = contentAfterCut(files_.at(entry.file), cut.data, random);
      }
    }
  }

  std::map<std::string, Folder> folders_;
  std::map<int, File> files_;
};

// A new folder under `parent`.
inline fs::path temporaryFolder(const fs::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
  }
  return pattern;
}

inline void writeImage(const Image& image, const fs::path& to) {
  for (const std::string& folder : image.folders) {
    fs::create_directories(to / folder);
  }
  for (const auto& [path, content] : image.files) {
    std::ofstream(to / path, std::ios::binary) << content;
  }
}

struct Report {
  int operations = 0;  // recorded during the saves
  int cutPoints = 0;
  int images = 0;  // folders rebuilt and restored
  int failedImages = 0;
  std::vector<std::string> problems;  // the first ones found, each with its cut
};

// Every way the unflushed state can go: each kind of entry loss with each kind of data loss.
inline std::vector<Cut> everyCut() {
  std::vector<Cut> cuts;
  for (const Kept entries : {Kept::None, Kept::All, Kept::Some}) {
    for (const DataKept data : {DataKept::None, DataKept::All, DataKept::Some, DataKept::Zeros}) {
      cuts.push_back({entries, data});
    }
  }
  return cuts;
}

// Makes a data folder and saves `saves` generations into it with the calls recorded, then cuts
// the power at `cutPoints` random points, each in every way, and checks what Restore gives.
inline Report runPowerCuts(int saves, int cutPoints, unsigned seed, const generations::Shape& shape,
                           Omissions omit = {}) {
  Report report;
  const fs::path root = temporaryFolder(fs::temp_directory_path(), "pembrel-power");
  const fs::path data = root / "Data";
  RecordingCalls recorder(root, omit);
  useFileSystemCalls(&recorder);
  Status made = makePrivateFolder(data);
  {
    Store store(data);
    for (int number = 1; made && number <= saves; ++number) {
      if (Status saved = store.Persist(generations::generation(number, shape)); !saved) {
        report.problems.push_back("save " + std::to_string(number) +
                                  " failed: " + saved.error().message());
        break;
      }
      recorder.saveDone();
    }
  }
  useFileSystemCalls(nullptr);
  if (!made) {
    report.problems.push_back(made.error().message());
  }
  const std::vector<Operation> operations = recorder.operations();
  report.operations = static_cast<int>(operations.size());

  std::mt19937 random(seed);
  std::vector<std::size_t> points;
  for (int i = 0; i < cutPoints; ++i) {
    points.push_back(random() % (operations.size() + 1));
  }
  std::sort(points.begin(), points.end());

  Disk disk;
  std::size_t applied = 0;
  // The rebuilt folders are only read and repaired: memory serves them as well as a disk, and
  // faster.
  std::error_code noMemory;
  const fs::path rebuilt = temporaryFolder(
      fs::is_directory("/dev/shm", noMemory) ? fs::path("/dev/shm") : fs::temp_directory_path(),
      "pembrel-power-image");
  for (const std::size_t point : points) {
    for (; applied < point; ++applied) {
      disk.apply(operations[applied]);
    }
    ++report.cutPoints;
    // Saves that had finished must be kept; the one being written may be kept or not.
    const int done = point < operations.size() ? operations[point].savesDone : saves;
    for (const Cut& cut : everyCut()) {
      const Image image = disk.afterPowerCut(cut, random);
      fs::remove_all(rebuilt);
      writeImage(image, rebuilt);
      std::vector<std::string> problems;
      for (const auto& [path, content] : image.files) {
        if (path.ends_with(".json") && !parseJson(content)) {
          problems.push_back(path + " is not whole (" + std::to_string(content.size()) + " bytes)");
        }
      }
      const generations::Checked checked = generations::checkRestored(rebuilt / "Data", shape);
      problems.insert(problems.end(), checked.problems.begin(), checked.problems.end());
      for (const std::string& order : generations::orderProblems(checked.found)) {
        problems.push_back(order);
      }
      for (const int found : checked.found.inWritingOrder()) {
        if (found < (done == 0 ? -1 : done) || found > done + 1) {
          problems.push_back("a record of save " + std::to_string(found) + " came back after " +
                             std::to_string(done) + " saves had finished");
        }
      }
      ++report.images;
      if (!problems.empty()) {
        ++report.failedImages;
        if (report.problems.size() < 10) {
          report.problems.push_back("cut after operation " + std::to_string(point) + " of " +
                                    std::to_string(operations.size()) + ", " + describe(cut) +
                                    ": " + problems.front());
        }
      }
    }
  }
  fs::remove_all(rebuilt);
  fs::remove_all(root);
  return report;
}

}  // namespace pembrel::model::powercut
