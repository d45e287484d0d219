/*
 * Builds a large profile in memory, the same in shape and size on every call, so that benchmarks
 * can share one workload.
 */
#pragma once

#include <string>

#include "model/state.h"

namespace pembrel::model {

// A well-used profile: 100 tabs (5 pinned), 10,000 visits and 1,000 saved links in 50 folders.
inline State largeState() {
  State state = Empty();
  for (int i = 0; i < 100; ++i) {
    Tab tab = NewTab("https://site" + std::to_string(i) + ".example/articles/" + std::to_string(i),
                     false);
    tab.Title = "An article about topic " + std::to_string(i);
    tab.Pinned = i < 5;
    // Only tab 5, the first unpinned one, stays loaded; it becomes the active tab below.
    tab.Unloaded = i != 5;
    state.Tabs.push_back(tab);
  }
  state.ActiveID = state.Tabs[5].ID;
  const Time now = Time::now();
  for (int i = 0; i < 10000; ++i) {
    // Visits run newest first, a minute apart: the last lies 599,940 seconds back, just under
    // seven days.
    state.History.push_back(Visit{ID(),
                                  "https://site" + std::to_string(i % 700) + ".example/page/" +
                                      std::to_string(i) + "?ref=history",
                                  "Page " + std::to_string(i) + " of a site that was visited",
                                  now.addSeconds(-60 * i)});
  }
  for (int i = 0; i < 1000; ++i) {
    const bool folder = i < 50;
    // Folders must come first, because a page reads its folder's ID from the list: page 123 goes
    // into folder 23.
    state.Saved.push_back(SavedLink{
        ID(), folder ? "" : state.Saved[static_cast<size_t>(i % 50)].ID,
        (folder ? "Folder " : "Saved page ") + std::to_string(i),
        folder ? "" : "https://saved" + std::to_string(i) + ".example/read/later", folder});
  }
  return state;
}

}  // namespace pembrel::model
