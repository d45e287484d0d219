#pragma once

// What a disk holds after a power cut. A killed process keeps what the kernel already has; a
// power cut keeps only what was flushed. Replaying recorded operations, the disk knows for
// every file and folder what is flushed and what is only in memory; at a cut it rebuilds the
// folder as it could be found afterwards: data and folder entries that were not flushed may
// each be lost or kept, and a file's unflushed writes may be kept in part or read back as
// zeros.

#include <map>
#include <random>
#include <string>
#include <vector>

#include "power_cut/recording_calls.h"

namespace pembrel::powercut {

// What survives of the changes that were not flushed.
enum class Kept { None, All, Some };
// What survives of a file's unflushed writes; Zeros: the file has its new size but reads back
// zeros where the unflushed writes went.
enum class DataKept { None, All, Some, Zeros };

struct Cut {
  Kept entries;
  DataKept data;
};

std::string describe(const Cut& cut);

// Every way the unflushed state can go: each kind of entry loss with each kind of data loss.
std::vector<Cut> everyCut();

// A folder as a disk could hold it: relative path -> content, and the folders.
struct Image {
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
};

// The disk after a sequence of operations: what is flushed, and what is only in memory.
class Disk {
 public:
  Disk();

  void apply(const Operation& operation);

  // The folder as the disk holds it after a power cut now.
  Image afterPowerCut(const Cut& cut, std::mt19937& random) const;

 private:
  // A folder's entry: a file or a folder, by number.
  struct Entry {
    bool folder = false;
    int number = -1;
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

  static void perform(std::map<std::string, Entry>& entries, const Change& change);
  static void write(std::string& content, const Operation& operation, bool zeros);
  static bool keep(Kept kept, std::mt19937& random);

  // The folder a path names now, as the running process sees it.
  Folder& folderAt(const std::string& path);
  void change(const std::string& path, Change entryChange);
  std::string contentAfterCut(const File& file, DataKept kept, std::mt19937& random) const;
  void collect(int folder, const std::string& path, const Cut& cut, std::mt19937& random,
               Image& image) const;

  std::vector<Folder> folders_;  // by number; 0 is the recorded folder
  std::map<int, File> files_;
};

}  // namespace pembrel::powercut
