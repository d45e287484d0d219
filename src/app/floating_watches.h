#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/shell.h"

namespace pembrel::app {

// A tab whose video floats, or was just asked to, in picture-in-picture.
struct FloatingTab {
  bool seen = false;                            // the video was seen floating since the watch began
  std::chrono::steady_clock::time_point since;  // when the watch began
};

// The picture-in-picture watches of one window: which tabs are watched and since when, and the
// poll that asks them while any is. A new watch of a tab is a new record, so an answer to an
// older question can tell that it came too late. Main thread only.
class FloatingWatches {
 public:
  using Watches = std::map<std::string, std::shared_ptr<FloatingTab>>;

  // Watches a tab; an existing watch keeps its start. True when the poll is to be started.
  bool watch(const std::string& id);
  // The tab's watch, or none.
  std::shared_ptr<FloatingTab> find(const std::string& id) const;
  // Every watch, copied: answers may end watches while the poll walks them.
  Watches all() const { return watches_; }
  void end(const std::string& id) { watches_.erase(id); }
  bool empty() const { return watches_.empty(); }

  // Whether the poll runs, and its next round.
  bool polling() const { return polling_; }
  void scheduleNext(std::unique_ptr<shell::Timer> next) { next_ = std::move(next); }
  void stopPolling();
  // Ends every watch and the poll.
  void clear();

  // The clock of the watches' start times; tests replace it.
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;

 private:
  Watches watches_;
  bool polling_ = false;
  std::unique_ptr<shell::Timer> next_;
};

}  // namespace pembrel::app
