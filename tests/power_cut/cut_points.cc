/*
 * Replays a recorded run on a simulated disk, stops it at randomly drawn points, and lets the
 * caller's check judge each folder the disk could hold after a cut there. The points are sorted,
 * so one disk moves forward through the operations once instead of starting over for each point.
 * The seed drives both the points and the random choices within each image.
 */
#include "power_cut/cut_points.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>

namespace pembrel::powercut {

namespace fs = std::filesystem;

namespace {

void writeImage(const Image& image, const fs::path& to) {
  // Folders go first, because an ofstream does not create missing parents.
  for (const std::string& folder : image.folders) {
    fs::create_directories(to / folder);
  }
  for (const auto& [path, content] : image.files) {
    std::ofstream(to / path, std::ios::binary) << content;
  }
}

}  // namespace

fs::path temporaryFolder(const fs::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
  }
  return pattern;
}

void cutAndCheck(const std::vector<Operation>& operations, int steps, int cutPoints, unsigned seed,
                 const Check& check, Report& report) {
  report.operations = static_cast<int>(operations.size());
  std::mt19937 random(seed);
  std::vector<std::size_t> points;
  for (int i = 0; i < cutPoints; ++i) {
    // The + 1 allows a cut after the last operation: 3 operations give points 0 to 3, and 0 cuts
    // before anything is applied.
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
    // The next operation carries the number of steps finished before it; past the last one, the
    // whole run is done.
    const int done = point < operations.size() ? operations[point].stepsDone : steps;
    for (const Cut& cut : everyCut()) {
      const Image image = disk.afterPowerCut(cut, random);
      // Files of the previous image, or repairs the check made to them, must not show up in this
      // one.
      fs::remove_all(rebuilt);
      writeImage(image, rebuilt);
      const std::vector<std::string> problems = check(Found{image, rebuilt, done});
      ++report.images;
      if (!problems.empty()) {
        ++report.failedImages;
        // Only ten problems are described, but failedImages goes on counting.
        if (report.problems.size() < 10) {
          report.problems.push_back("cut after operation " + std::to_string(point) + " of " +
                                    std::to_string(operations.size()) + ", " + describe(cut) +
                                    ": " + problems.front());
        }
      }
    }
  }
  fs::remove_all(rebuilt);
}

}  // namespace pembrel::powercut
