#pragma once

// Kills during saves. A child process hands save after save to the background writer, as the
// browser does, until it is killed at a random moment; every record must then hold what it held
// before or one of the newer saves, whole, and never fall back behind a record written before
// it.

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/operations.h"
#include "model/store.h"
#include "model/store_writer.h"
#include "store_generations.h"

namespace pembrel::model::crash {

namespace fs = std::filesystem;

// Hands generation after generation to a writer until killed; exits with 2 if a save fails.
[[noreturn]] inline void saveForever(const fs::path& dir, int first,
                                     const generations::Shape& shape) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a run that stopped early
  StoreWriter writer(std::make_shared<Store>(dir));
  for (int number = first;; ++number) {
    const State state = generations::generation(number, shape);
    writer.submit(writer.take(state, PersistentSession(state)), [](const Status& saved) {
      if (!saved) {
        ::_exit(2);
      }
    });
  }
}

struct Report {
  long long oneSaveMicroseconds = 0;
  int kills = 0;
  int killsBetweenRecords = 0;  // kills that left the records of different saves
  int lastSave = 0;             // the newest save found after the last kill
  std::vector<std::string> problems;
};

inline Report runKills(int rounds, unsigned seed, const generations::Shape& shape) {
  Report report;
  std::string pattern = (fs::temp_directory_path() / "pembrel-crash-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    report.problems.push_back("no temporary folder");
    return report;
  }
  const fs::path dir = pattern;

  // Kills land anywhere within about one and a half saves, however fast this machine's disk is.
  const auto started = std::chrono::steady_clock::now();
  if (!Store(dir).Persist(generations::generation(0, shape))) {
    report.problems.push_back("the first save failed");
    fs::remove_all(dir);
    return report;
  }
  report.oneSaveMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delayMicroseconds(0,
                                                        report.oneSaveMicroseconds * 3 / 2 + 1000);

  generations::Generations last{0, 0, 0, 0, 0};
  for (int round = 0; round < rounds && report.problems.empty(); ++round) {
    const std::string where = "round " + std::to_string(round) + ": ";
    const int first = last.settings + 1;
    const pid_t child = ::fork();
    if (child < 0) {
      report.problems.push_back(where + "fork failed");
      break;
    }
    if (child == 0) {
      saveForever(dir, first, shape);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ++report.kills;
    if (!WIFSIGNALED(status)) {
      report.problems.push_back(where + "the saving process stopped by itself: a save failed");
      break;
    }

    const generations::Checked now = generations::checkRestored(dir, shape);
    for (const std::string& problem : now.problems) {
      report.problems.push_back(where + problem);
    }
    for (const std::string& problem : generations::orderProblems(now.found)) {
      report.problems.push_back(where + problem);
    }
    // Each record holds what it held before this round or one of this round's saves.
    const std::vector<int> before = last.inWritingOrder();
    const std::vector<int> after = now.found.inWritingOrder();
    for (size_t i = 0; i < before.size(); ++i) {
      if (after[i] != before[i] && after[i] < first) {
        report.problems.push_back(where + "a record of save " + std::to_string(before[i]) +
                                  " became save " + std::to_string(after[i]));
      }
    }
    if (now.found.settings != now.found.saved) {
      ++report.killsBetweenRecords;
    }
    last = now.found;
  }
  report.lastSave = last.saved;
  fs::remove_all(dir);
  return report;
}

}  // namespace pembrel::model::crash
