#pragma once

// Power cuts while extensions are installed. Two extensions are installed one after the other,
// one unpacked from an archive and one copied from a folder, each into a staging folder that is
// then moved into place, with the file-system calls recorded; at random cut points the
// extensions folder is rebuilt as a disk could hold it (tests/power_cut). Every extension
// folder must then be whole, each installed one still there, and anything else at most a
// staging folder (which the next start clears away).

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "extension/copy_folder.h"
#include "extension/install_folder.h"
#include "extension/unpack.h"
#include "packages.h"
#include "power_cut/cut_points.h"
#include "power_cut/recording_calls.h"

namespace pembrel::extension::testing {

namespace powercut = pembrel::powercut;

// An extension's files: relative path -> content.
using Files = std::map<std::string, std::string>;

// A few small files in folders and one written in several pieces.
inline Files extensionFiles(const std::string& name) {
  std::string script;
  for (int line = 0; script.size() < (600 << 10); ++line) {
    script += "console.log('" + name + " " + std::to_string(line) + "');\n";
  }
  return {
      {"manifest.json", R"({"manifest_version": 3, "name": ")" + name + R"(", "version": "1.0"})"},
      {"background.js", script},
      {"icons/16.png", name + " icon"},
      {"_locales/en/messages.json", R"({"name": {"message": ")" + name + R"("}})"},
  };
}

// The problems of one rebuilt extensions folder, `installed` naming the extension folders in
// the order they were installed.
inline std::vector<std::string> installProblems(
    const powercut::Found& found, const std::vector<std::pair<std::string, Files>>& installed) {
  std::map<std::string, Files> seen;  // top-level entry -> its files
  for (const std::string& folder : found.image.folders) {
    seen[folder.substr(0, folder.find('/'))];
  }
  for (const auto& [path, content] : found.image.files) {
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos) {
      return {"a file lies among the extensions: " + path};
    }
    seen[path.substr(0, slash)][path.substr(slash + 1)] = content;
  }
  std::vector<std::string> problems;
  for (std::size_t step = 0; step < installed.size(); ++step) {
    const auto& [name, files] = installed[step];
    const auto folder = seen.find(name);
    if (folder == seen.end()) {
      if (static_cast<int>(step) < found.done) {
        problems.push_back("the installed extension " + name + " is gone");
      }
      continue;
    }
    for (const auto& [path, content] : files) {
      const auto file = folder->second.find(path);
      if (file == folder->second.end()) {
        problems.push_back("the extension " + name + " lacks " + path);
      } else if (file->second != content) {
        problems.push_back("the extension " + name + " has a damaged " + path + " (" +
                           std::to_string(file->second.size()) + " bytes)");
      }
    }
    seen.erase(folder);
  }
  for (const auto& [name, files] : seen) {
    if (!name.starts_with(".staging-")) {
      problems.push_back("an unknown entry lies among the extensions: " + name);
    }
  }
  return problems;
}

// Installs two extensions with the calls recorded, then cuts the power at `cutPoints` random
// points, each in every way, and checks what the extensions folder holds.
inline powercut::Report runInstallPowerCuts(int cutPoints, unsigned seed,
                                            powercut::Omissions omit = {}) {
  namespace fs = std::filesystem;
  powercut::Report report;
  const fs::path root = powercut::temporaryFolder(fs::temp_directory_path(), "pembrel-install");
  const fs::path extensions = root / "Extensions";
  fs::create_directories(extensions);

  const Files archived = extensionFiles("Archived");
  ZipBuilder zip;
  for (const auto& [path, content] : archived) {
    zip.file(path, content);
  }
  const std::string archive = zip.build();
  const Files copied = extensionFiles("Copied");
  const fs::path source = root / "source";
  for (const auto& [path, content] : copied) {
    fs::create_directories((source / path).parent_path());
    std::ofstream(source / path, std::ios::binary) << content;
  }

  const std::vector<std::pair<std::string, Files>> installed = {{"archived-1", archived},
                                                                {"copied-1", copied}};
  powercut::RecordingCalls recorder(extensions, omit);
  {
    const powercut::Recording recording(recorder);
    const auto install = [&](const std::string& name, const Status& prepared) {
      Status done = prepared;
      if (done) {
        done = MoveIntoPlace(extensions / (".staging-" + name), extensions / name);
      }
      if (!done) {
        report.problems.push_back(done.error().message());
      }
      recorder.stepDone();
    };
    install("archived-1", Unpack(archive, extensions / ".staging-archived-1"));
    install("copied-1", CopyFolder(source, extensions / ".staging-copied-1"));
  }
  const auto check = [&installed](const powercut::Found& found) {
    return installProblems(found, installed);
  };
  powercut::cutAndCheck(recorder.operations(), static_cast<int>(installed.size()), cutPoints, seed,
                        check, report);
  fs::remove_all(root);
  return report;
}

}  // namespace pembrel::extension::testing
