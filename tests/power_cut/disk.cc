/*
 * Models a folder tree twice, as the running process sees it and as it was last flushed, with the
 * changes in between queued. Applying an operation alters the current side and queues the change;
 * a sync copies current to flushed and empties the queue of that one file or folder. A power cut
 * starts from the flushed side and replays as much of the queues as the cut allows, walking down
 * from folder 0. Folder entries refer to files by number, so a file's name and its content can
 * survive independently.
 */
#include "power_cut/disk.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace pembrel::powercut {

namespace {

std::string parentOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().generic_string();
}

std::string nameOf(const std::string& path) {
  return std::filesystem::path(path).filename().generic_string();
}

}  // namespace

std::string describe(const Cut& cut) {
  // Both tables are indexed by the enum's value, so their order must follow Kept and DataKept in
  // disk.h.
  static constexpr const char* kKept[] = {"lost", "kept", "partly kept"};
  static constexpr const char* kData[] = {"lost", "kept", "partly kept", "zeros"};
  return std::string("unflushed entries ") + kKept[static_cast<int>(cut.entries)] +
         ", unflushed data " + kData[static_cast<int>(cut.data)];
}

std::vector<Cut> everyCut() {
  std::vector<Cut> cuts;
  for (const Kept entries : {Kept::None, Kept::All, Kept::Some}) {
    for (const DataKept data : {DataKept::None, DataKept::All, DataKept::Some, DataKept::Zeros}) {
      cuts.push_back({entries, data});
    }
  }
  return cuts;
}

// The recorded folder is on the disk before the first operation.
Disk::Disk() : folders_(1) {}

void Disk::apply(const Operation& operation) {
  using Kind = Operation::Kind;
  switch (operation.kind) {
    case Kind::Create:
      // Makes an empty file under this number, so that collect() finds it even if nothing is ever
      // written to it.
      files_[operation.file];
      change(operation.path,
             Change{Change::Kind::Add, nameOf(operation.path), {}, Entry{false, operation.file}});
      break;
    case Kind::MakeFolder: {
      // The number is the index the new folder gets from the emplace_back below, so it has to be
      // read first.
      const int number = static_cast<int>(folders_.size());
      folders_.emplace_back();
      change(operation.path,
             Change{Change::Kind::Add, nameOf(operation.path), {}, Entry{true, number}});
      break;
    }
    case Kind::Write:
    case Kind::Truncate: {
      File& file = files_[operation.file];
      write(file.current, operation, false);
      file.pending.push_back(operation);
      break;
    }
    case Kind::SyncFile: {
      File& file = files_[operation.file];
      // Flushes the content alone; the file's name still depends on a sync of the folder that
      // holds it.
      file.flushed = file.current;
      file.pending.clear();
      break;
    }
    case Kind::SyncFolder: {
      Folder& folder = folderAt(operation.path);
      // Covers this folder's own entries only; those of its subfolders stay pending until they are
      // synced themselves.
      folder.flushed = folder.current;
      folder.pending.clear();
      break;
    }
    case Kind::Rename:
      // Both names are in one folder wherever this program renames.
      change(operation.path,
             Change{Change::Kind::Move, nameOf(operation.path), nameOf(operation.to), {}});
      break;
    case Kind::Unlink:
      // The content stays in files_: if the removal is lost in a cut, the old entry comes back and
      // needs it.
      change(operation.path, Change{Change::Kind::Remove, nameOf(operation.path), {}, {}});
      break;
  }
}

Image Disk::afterPowerCut(const Cut& cut, std::mt19937& random) const {
  Image image;
  collect(0, "", cut, random, image);
  return image;
}

void Disk::perform(std::map<std::string, Entry>& entries, const Change& change) {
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
        // Copied before the erase, which invalidates `source`. An entry already under the new name
        // is replaced.
        const Entry moved = source->second;
        entries.erase(source);
        entries[change.to] = moved;
      }
      break;
  }
}

void Disk::write(std::string& content, const Operation& operation, bool zeros) {
  if (operation.kind == Operation::Kind::Truncate) {
    content.clear();
    return;
  }
  // A write past the end leaves a gap of zeros: 3 bytes at offset 4 of a 2-byte content make 7
  // bytes, with bytes 2 and 3 zero.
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

bool Disk::keep(Kept kept, std::mt19937& random) {
  return kept == Kept::All || (kept == Kept::Some && random() % 2 == 0);
}

Disk::Folder& Disk::folderAt(const std::string& path) {
  int number = 0;
  // An empty path has no elements, so the loop is skipped and folder 0, the recorded one, is
  // returned.
  for (const std::filesystem::path& element : std::filesystem::path(path)) {
    const auto& entries = folders_[static_cast<std::size_t>(number)].current;
    const auto found = entries.find(element.generic_string());
    if (found == entries.end() || !found->second.folder) {
      throw std::logic_error("a recorded operation names no folder: " + path);
    }
    number = found->second.number;
  }
  return folders_[static_cast<std::size_t>(number)];
}

void Disk::change(const std::string& path, Change entryChange) {
  Folder& folder = folderAt(parentOf(path));
  // Performed before it is queued, because the push moves the change away.
  perform(folder.current, entryChange);
  folder.pending.push_back(std::move(entryChange));
}

std::string Disk::contentAfterCut(const File& file, DataKept kept, std::mt19937& random) const {
  std::string content = file.flushed;
  switch (kept) {
    case DataKept::None:
      break;
    case DataKept::All:
      content = file.current;
      break;
    case DataKept::Zeros:
      for (const Operation& pending : file.pending) {
        // The size grows as in a real write, but the bytes read zero; a pending truncation still
        // empties the file.
        write(content, pending, true);
      }
      break;
    case DataKept::Some: {
      // The disk took the writes in order and stopped somewhere, maybe within one.
      const std::size_t whole = random() % (file.pending.size() + 1);
      // With 3 pending writes, `whole` is 0 to 3; at 1 the first is replayed in full, the second
      // in part and the third not at all.
      for (std::size_t i = 0; i < whole; ++i) {
        write(content, file.pending[i], false);
      }
      if (whole < file.pending.size()) {
        Operation part = file.pending[whole];
        // Keeps from none to all of the bytes. A truncation has no bytes and so takes effect
        // whole.
        part.bytes.resize(random() % (part.bytes.size() + 1));
        write(content, part, false);
      }
      break;
    }
  }
  return content;
}

void Disk::collect(int number, const std::string& path, const Cut& cut, std::mt19937& random,
                   Image& image) const {
  const Folder& folder = folders_[static_cast<std::size_t>(number)];
  std::map<std::string, Entry> entries = folder.flushed;
  for (const Change& pending : folder.pending) {
    // Under Kept::Some each change is drawn on its own, so a later one may survive while an
    // earlier one is lost.
    if (keep(cut.entries, random)) {
      perform(entries, pending);
    }
  }
  // A folder whose entry was lost is not visited, so everything below it is missing from the image
  // too.
  for (const auto& [entryName, entry] : entries) {
    const std::string inside = path.empty() ? entryName : path + "/" + entryName;
    if (entry.folder) {
      image.folders.push_back(inside);
      collect(entry.number, inside, cut, random, image);
    } else {
      image.files[inside] = contentAfterCut(files_.at(entry.number), cut.data, random);
    }
  }
}

}  // namespace pembrel::powercut
