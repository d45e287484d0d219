#pragma once

// Saves whose every item carries the number of its save, so that a restored record tells which
// save it came from and whether it is whole. Shared by the crash and power-cut tests and their
// benchmarks; it reports problems as text, so that both can use it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/operations.h"
#include "model/store.h"

namespace pembrel::model::generations {

// How much one save holds.
struct Shape {
  int pins = 2;
  int tabs = 5;
  int visits = 1500;
  int links = 100;
};

// The content of save number `number` (from 0).
inline State generation(int number, const Shape& shape) {
  const std::string tag = "gen" + std::to_string(number);
  State state = Empty();
  state.Settings.WindowWidth = 600 + number;
  state.Settings.DownloadDirectory = "/downloads/" + tag;
  for (int i = 0; i < shape.pins + shape.tabs; ++i) {
    Tab tab = NewTab("https://" + tag + ".example/" + std::to_string(i), false);
    tab.ID = tag + "-tab-" + std::to_string(i);
    tab.Pinned = i < shape.pins;
    tab.Unloaded = true;
    state.Tabs.push_back(tab);
  }
  state.ActiveID = state.Tabs[static_cast<size_t>(shape.pins)].ID;
  const Time start = Time::parseRfc3339("2024-06-01T12:00:00.5+02:00").value();
  for (int i = 0; i < shape.visits; ++i) {
    state.History.push_back(Visit{tag + "-visit-" + std::to_string(i),
                                  "https://" + tag + ".example/visit/" + std::to_string(i), tag,
                                  start.addSeconds(number * shape.visits + i)});
  }
  for (int i = 0; i < shape.links; ++i) {
    state.Saved.push_back(SavedLink{tag + "-link-" + std::to_string(i), "", tag,
                                    "https://" + tag + ".example/saved/" + std::to_string(i),
                                    false});
  }
  return state;
}

// The save number in an item's ID, or -1.
inline int generationOf(const std::string& id) {
  int number = -1;
  return std::sscanf(id.c_str(), "gen%d-", &number) == 1 ? number : -1;
}

// The saves the restored records came from, in the order Persist writes them; -1 for a record
// that was never written (its defaults came back).
struct Generations {
  int settings = -1, session = -1, pins = -1, history = -1, saved = -1;

  std::vector<int> inWritingOrder() const { return {settings, session, pins, history, saved}; }
};

struct Checked {
  Generations found;
  std::vector<std::string> problems;  // empty when every record came back whole
};

// Restores the store in `dir` and checks that every record is one save's, whole.
inline Checked checkRestored(const std::filesystem::path& dir, const Shape& shape) {
  Checked checked;
  const auto problem = [&checked](std::string text) {
    checked.problems.push_back(std::move(text));
  };
  Store store(dir);
  const Restored restored = store.Restore();
  if (restored.error) {
    problem("Restore failed: " + restored.error->message());
  }
  // Writes replace whole files, so no file is ever found half written: the backup is a second
  // line of defence that must never be needed.
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(dir, code)) {
    if (entry.path().string().ends_with(".unreadable.json")) {
      problem("a damaged file was found: " + entry.path().filename().string());
    }
  }
  const State& state = restored.state;
  Generations& found = checked.found;

  // The download folder tells the save: the window width is brought into range on restore.
  const std::string_view folder = state.Settings.DownloadDirectory;
  if (folder.starts_with("/downloads/")) {
    found.settings = generationOf(std::string(folder.substr(11)));
    if (state.Settings != NormalizeSettings(generation(found.settings, shape).Settings)) {
      problem("the settings are not those of save " + std::to_string(found.settings));
    }
  } else if (state.Settings != NormalizeSettings(Empty().Settings)) {
    problem("the settings are neither a save's nor the defaults");
  }

  // Pinned tabs come first, then the session's; a blank tab when neither was ever written.
  std::vector<Tab> pins;
  std::vector<Tab> sessionTabs;
  for (const Tab& tab : state.Tabs) {
    int number = -1;
    int index = -1;
    const bool pinned =
        std::sscanf(tab.ID.c_str(), "gen%d-tab-%d", &number, &index) == 2 && index < shape.pins;
    (pinned ? pins : sessionTabs).push_back(tab);
  }
  found.pins = pins.empty() ? -1 : generationOf(pins.front().ID);
  found.session = sessionTabs.empty() ? -1 : generationOf(sessionTabs.front().ID);
  std::vector<Tab> expected;
  if (found.pins >= 0) {
    const State from = generation(found.pins, shape);
    expected.insert(expected.end(), from.Tabs.begin(), from.Tabs.begin() + shape.pins);
  }
  if (found.session >= 0) {
    const State from = generation(found.session, shape);
    expected.insert(expected.end(), from.Tabs.begin() + shape.pins, from.Tabs.end());
    if (state.ActiveID != from.ActiveID) {
      problem("the active tab is not that of save " + std::to_string(found.session));
    }
  }
  if (found.pins < 0 && found.session < 0) {
    if (state.Tabs.size() != 1 || !state.Tabs.front().URL.empty()) {
      problem("without saved tabs, one blank tab must come back");
    }
  } else if (state.Tabs != expected) {
    problem("the tabs are neither whole saves' pins nor whole sessions (pins of save " +
            std::to_string(found.pins) + ", session of save " + std::to_string(found.session) +
            ")");
  }

  found.history = state.History.empty() ? -1 : generationOf(state.History.front().ID);
  if (found.history >= 0 && state.History != generation(found.history, shape).History) {
    problem("the history is not that of save " + std::to_string(found.history));
  }
  found.saved = state.Saved.empty() ? -1 : generationOf(state.Saved.front().ID);
  if (found.saved >= 0 && state.Saved != generation(found.saved, shape).Saved) {
    problem("the saved links are not those of save " + std::to_string(found.saved));
  }
  return checked;
}

// Problems when the records are out of step: Persist writes settings, session, pins, history
// and saved links in this order, so a later record is never ahead of an earlier one.
inline std::vector<std::string> orderProblems(const Generations& found) {
  std::vector<std::string> problems;
  const std::vector<int> order = found.inWritingOrder();
  for (size_t i = 1; i < order.size(); ++i) {
    if (order[i] > order[i - 1]) {
      problems.push_back("a record is newer than one written before it (" +
                         std::to_string(order[i - 1]) + " then " + std::to_string(order[i]) + ")");
    }
  }
  return problems;
}

}  // namespace pembrel::model::generations
