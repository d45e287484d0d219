#pragma once

#include <cstdint>
#include <vector>

#include "base/json.h"
#include "model/state.h"

namespace pembrel::app {

// Turns a window's successive states into the messages that carry them to its front end. The
// front end always ends up with the whole state, but only the first message after a (re)start
// carries all of it; every later one carries what changed since the one before:
//
//   {"publication": 1, "state": {...whole state...}}
//   {"publication": 2, "base": 1, "set": {"activeId": "…", "storageError": null},
//    "splice": {"history": [[0, 0, [{…new visit…}]], [412, 1, []]]}}
//
// "set" replaces members (null: the member is gone); "splice" edits the long lists in place,
// each edit [at, how many to remove, records to insert] applied in order. Encoding 10,000 visits
// for every change would cost more than a frame; unchanged records are never encoded again.
class StatePublisher {
 public:
  // The message that brings the front end from the previous message's state to `state`. The
  // state is only borrowed: its lists are set aside while its other members are encoded.
  Json next(model::State& state);

  // The front end starts over (a new page load): the next message carries the whole state.
  void restart() { whole_ = true; }

 private:
  std::uint64_t publication_ = 0;
  bool whole_ = true;
  // What the front end has now, as far as the lists go, and the encoded other members.
  std::vector<model::Tab> tabs_;
  std::vector<model::Visit> history_;
  std::vector<model::SavedLink> saved_;
  std::vector<model::Download> downloads_;
  std::vector<model::Extension> extensions_;
  Json members_;
};

}  // namespace pembrel::app
