// A process that is killed while it saves must never leave a record that cannot be restored, nor
// one that mixes two saves: every file holds the old or the new content, whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "model/operations.h"
#include "model/store.h"

namespace pembrel::model {
namespace {

namespace fs = std::filesystem;

constexpr int kPins = 2;
constexpr int kTabs = 5;
constexpr int kVisits = 1500;
constexpr int kLinks = 100;

// The content of save number `generation`: every record carries the number in every item, so a
// restored record tells which save it came from and whether it is whole.
State generation(int number) {
  const std::string tag = "gen" + std::to_string(number);
  State state = Empty();
  state.Settings.WindowWidth = 600 + number;
  state.Settings.DownloadDirectory = "/downloads/" + tag;
  for (int i = 0; i < kPins + kTabs; ++i) {
    Tab tab = NewTab("https://" + tag + ".example/" + std::to_string(i), false);
    tab.ID = tag + "-tab-" + std::to_string(i);
    tab.Pinned = i < kPins;
    tab.Unloaded = true;
    state.Tabs.push_back(tab);
  }
  state.ActiveID = state.Tabs[kPins].ID;
  const Time start = Time::parseRfc3339("2024-06-01T12:00:00.5+02:00").value();
  for (int i = 0; i < kVisits; ++i) {
    state.History.push_back(Visit{tag + "-visit-" + std::to_string(i),
                                  "https://" + tag + ".example/visit/" + std::to_string(i), tag,
                                  start.addSeconds(number * kVisits + i)});
  }
  for (int i = 0; i < kLinks; ++i) {
    state.Saved.push_back(SavedLink{tag + "-link-" + std::to_string(i), "", tag,
                                    "https://" + tag + ".example/saved/" + std::to_string(i),
                                    false});
  }
  return state;
}

int generationOf(const std::string& id) {
  int number = -1;
  return std::sscanf(id.c_str(), "gen%d-", &number) == 1 ? number : -1;
}

// Saves generation after generation until it is killed; exits with 2 if a save fails.
[[noreturn]] void saveForever(const fs::path& dir, int first) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that stopped early
  Store store(dir);
  for (int number = first;; ++number) {
    if (!store.Persist(generation(number))) {
      ::_exit(2);
    }
  }
}

// The generations of the restored records, in the order Persist writes them.
struct Generations {
  int settings, session, pins, history, saved;
};

Generations checkRestored(const fs::path& dir) {
  Store store(dir);
  const Restored restored = store.Restore();
  EXPECT_FALSE(restored.error) << restored.error->message();
  // Writes replace whole files, so no file is ever found half written: the backup is a second
  // line of defence that a kill must never need.
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_FALSE(entry.path().string().ends_with(".unreadable.json")) << entry.path();
  }
  const State& state = restored.state;

  Generations found{};
  found.settings = state.Settings.WindowWidth - 600;
  EXPECT_EQ(state.Settings, NormalizeSettings(generation(found.settings).Settings));

  EXPECT_EQ(state.Tabs.size(), static_cast<size_t>(kPins + kTabs));
  if (state.Tabs.size() != static_cast<size_t>(kPins + kTabs)) {
    return found;
  }
  found.pins = generationOf(state.Tabs.front().ID);
  found.session = generationOf(state.Tabs[kPins].ID);
  const State pinsFrom = generation(found.pins);
  const State sessionFrom = generation(found.session);
  for (int i = 0; i < kPins + kTabs; ++i) {
    EXPECT_EQ(state.Tabs[i], (i < kPins ? pinsFrom : sessionFrom).Tabs[i]) << "tab " << i;
  }
  EXPECT_EQ(state.ActiveID, sessionFrom.ActiveID);

  found.history = state.History.empty() ? -1 : generationOf(state.History.front().ID);
  EXPECT_EQ(state.History, generation(found.history).History);
  found.saved = state.Saved.empty() ? -1 : generationOf(state.Saved.front().ID);
  EXPECT_EQ(state.Saved, generation(found.saved).Saved);
  return found;
}

TEST(StoreCrashTest, EveryRecordIsTheOldOrTheNewSaveAfterAKill) {
  std::string pattern = (fs::temp_directory_path() / "pembrel-crash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;

  // Kills land anywhere within about one and a half saves, however fast this machine's disk is.
  const auto started = std::chrono::steady_clock::now();
  {
    Store store(dir);
    ASSERT_TRUE(store.Persist(generation(0)));
  }
  const auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delayMicroseconds(0, oneSave.count() * 3 / 2 + 1000);

  Generations last{0, 0, 0, 0, 0};
  int killedWhileSaving = 0;
  for (int round = 0; round < 40 && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int first = last.settings + 1;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      saveForever(dir, first);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process stopped by itself: a save failed";

    const Generations now = checkRestored(dir);
    // Each record holds what it held before this round or one of this round's saves.
    for (auto [before, after] :
         {std::pair{last.settings, now.settings}, std::pair{last.session, now.session},
          std::pair{last.pins, now.pins}, std::pair{last.history, now.history},
          std::pair{last.saved, now.saved}}) {
      EXPECT_TRUE(after == before || after >= first) << before << " became " << after;
    }
    // Persist writes settings, session, pins, history and saved in this order, so a later record
    // is never ahead of an earlier one.
    EXPECT_GE(now.settings, now.session);
    EXPECT_GE(now.session, now.pins);
    EXPECT_GE(now.pins, now.history);
    EXPECT_GE(now.history, now.saved);
    if (now.settings != now.saved) {
      ++killedWhileSaving;
    }
    last = now;
  }
  std::printf(
      "one save: %lld us; %d saves completed; %d kills fell between the records of a save\n",
      static_cast<long long>(oneSave.count()), last.saved, killedWhileSaving);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pembrel::model
