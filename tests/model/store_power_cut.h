#pragma once

// Power cuts during the store's saves. The saves run with their file-system calls recorded; at
// random cut points the folder is rebuilt as a disk could hold it after the power failed there
// (tests/power_cut). Restore must then give every record whole, old or new, and never older
// than a save that had finished.

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/json.h"
#include "model/store.h"
#include "power_cut/cut_points.h"
#include "power_cut/recording_calls.h"
#include "store_generations.h"

namespace pembrel::model::powercut {

using pembrel::powercut::everyCut;
using pembrel::powercut::Omissions;
using pembrel::powercut::Report;

// Makes a data folder and saves `saves` generations into it with the calls recorded, then cuts
// the power at `cutPoints` random points, each in every way, and checks what Restore gives.
inline Report runPowerCuts(int saves, int cutPoints, unsigned seed, const generations::Shape& shape,
                           Omissions omit = {}) {
  namespace fs = std::filesystem;
  Report report;
  const fs::path root =
      pembrel::powercut::temporaryFolder(fs::temp_directory_path(), "pembrel-power");
  const fs::path data = root / "Data";
  pembrel::powercut::RecordingCalls recorder(root, omit);
  Status made;
  {
    const pembrel::powercut::Recording recording(recorder);
    made = makePrivateFolder(data);
    Store store(data);
    for (int number = 1; made && number <= saves; ++number) {
      if (Status saved = store.Persist(generations::generation(number, shape)); !saved) {
        report.problems.push_back("save " + std::to_string(number) +
                                  " failed: " + saved.error().message());
        break;
      }
      recorder.stepDone();
    }
  }
  if (!made) {
    report.problems.push_back(made.error().message());
  }
  const auto check = [&shape](const pembrel::powercut::Found& found) {
    std::vector<std::string> problems;
    for (const auto& [path, content] : found.image.files) {
      if (path.ends_with(".json") && !parseJson(content)) {
        problems.push_back(path + " is not whole (" + std::to_string(content.size()) + " bytes)");
      }
    }
    const generations::Checked checked = generations::checkRestored(found.folder / "Data", shape);
    problems.insert(problems.end(), checked.problems.begin(), checked.problems.end());
    for (const std::string& order : generations::orderProblems(checked.found)) {
      problems.push_back(order);
    }
    // Saves that had finished must be kept; the one being written may be kept or not.
    const int done = found.done;
    for (const int generation : checked.found.inWritingOrder()) {
      if (generation < (done == 0 ? -1 : done) || generation > done + 1) {
        problems.push_back("a record of save " + std::to_string(generation) + " came back after " +
                           std::to_string(done) + " saves had finished");
      }
    }
    return problems;
  };
  pembrel::powercut::cutAndCheck(recorder.operations(), saves, cutPoints, seed, check, report);
  fs::remove_all(root);
  return report;
}

}  // namespace pembrel::model::powercut
