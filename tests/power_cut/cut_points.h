#pragma once

// Power cuts at random points of a recorded run: at each point the folder is rebuilt in every
// way a disk could hold it (disk.h) and handed to a check of what must have survived.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "power_cut/disk.h"
#include "power_cut/recording_calls.h"

namespace pembrel::powercut {

// A new folder under `parent`.
std::filesystem::path temporaryFolder(const std::filesystem::path& parent,
                                      const std::string& prefix);

struct Report {
  int operations = 0;  // recorded during the run
  int cutPoints = 0;
  int images = 0;  // folders rebuilt and checked
  int failedImages = 0;
  std::vector<std::string> problems;  // the first ones found, each with its cut
};

// What one rebuilt folder shows. `done` is how many steps had finished before the cut: those
// must have survived whole; the step being made may be found or not.
struct Found {
  const Image& image;
  const std::filesystem::path& folder;  // the image, written to disk
  int done;
};
// The problems of one rebuilt folder; none when it holds what a power cut may leave.
using Check = std::function<std::vector<std::string>(const Found& found)>;

// Cuts the power after `cutPoints` random points of `operations` (a run of `steps` steps),
// each in every way, and checks each folder rebuilt. Adds to `report`, which may already hold
// problems of the run itself.
void cutAndCheck(const std::vector<Operation>& operations, int steps, int cutPoints, unsigned seed,
                 const Check& check, Report& report);

}  // namespace pembrel::powercut
