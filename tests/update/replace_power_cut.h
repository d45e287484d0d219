#pragma once

// Power cuts while the update replaces the program. The old program is put in place and
// flushed, then replaced by the new one with the file-system calls recorded; at random cut
// points the program's folder is rebuilt as a disk could hold it (tests/power_cut). The
// program's name must then hold the old or the new program, whole, and the new one once the
// replacement had finished: never neither, never a part of either.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "power_cut/cut_points.h"
#include "power_cut/recording_calls.h"
#include "update/replace.h"

namespace pembrel::update::testing {

namespace powercut = pembrel::powercut;

// Programs large enough that the new one is written in more than one piece.
inline std::string programBytes(const std::string& version, std::size_t size) {
  std::string bytes;
  for (int block = 0; bytes.size() < size; ++block) {
    bytes += "program " + version + " block " + std::to_string(block) + "\n";
  }
  return bytes;
}

// What the program's folder holds after a cut, seen by the next start; the problems found.
inline std::vector<std::string> replacementProblems(const powercut::Found& found,
                                                    const std::string& oldProgram,
                                                    const std::string& newProgram) {
  // Step 1 put the old program in place, step 2 replaced it.
  const auto program = found.image.files.find("pembrel");
  if (program == found.image.files.end()) {
    if (found.done >= 1) {
      return {"the program is gone"};
    }
    return {};
  }
  if (program->second == newProgram) {
    return {};
  }
  if (program->second != oldProgram) {
    return {"the program is neither the old nor the new one (" +
            std::to_string(program->second.size()) + " bytes)"};
  }
  if (found.done >= 2) {
    return {"the old program came back after the replacement had finished"};
  }
  return {};
}

// Replaces a program with the calls recorded, then cuts the power at `cutPoints` random
// points, each in every way, and checks what the program's folder holds.
inline powercut::Report runReplacePowerCuts(int cutPoints, unsigned seed,
                                            powercut::Omissions omit = {}) {
  namespace fs = std::filesystem;
  const std::string oldProgram = programBytes("1.0.3", 200 << 10);
  const std::string newProgram = programBytes("1.0.4", (2 << 20) + 4096);
  powercut::Report report;
  const fs::path root = powercut::temporaryFolder(fs::temp_directory_path(), "pembrel-update");
  const fs::path folder = root / "bin";
  fs::create_directories(folder);
  const fs::path download = root / "update.tmp";
  if (Status downloaded = replaceFileAtomically(download, newProgram); !downloaded) {
    report.problems.push_back(downloaded.error().message());
  }
  const int source = ::open(download.c_str(), O_RDONLY | O_CLOEXEC);

  powercut::RecordingCalls recorder(folder, omit);
  {
    const powercut::Recording recording(recorder);
    if (Status placed = replaceFileAtomically(folder / "pembrel", oldProgram); !placed) {
      report.problems.push_back(placed.error().message());
    }
    recorder.stepDone();
    const std::optional<ReplaceFailure> failure =
        ReplaceFile(folder / "pembrel", source, [](int) { return Status(); });
    if (failure) {
      report.problems.push_back(failure->error.message());
    }
    recorder.stepDone();
  }
  ::close(source);
  const auto check = [&](const powercut::Found& found) {
    return replacementProblems(found, oldProgram, newProgram);
  };
  powercut::cutAndCheck(recorder.operations(), 2, cutPoints, seed, check, report);
  fs::remove_all(root);
  return report;
}

}  // namespace pembrel::update::testing
