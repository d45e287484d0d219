#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.h"
#include "model/state.h"
#include "model/store.h"

namespace pembrel::model {

// Writes saves on a thread of its own, so that the thread that changes the state never waits
// for the disk. Saves are written one at a time, in the order they were handed over; a save
// handed over while another one still waits replaces it, because the newer one holds
// everything the older one would have written. So a newer state is never overwritten by an
// older one, and a burst of saves costs one write.
class StoreWriter {
 public:
  // Runs on the writer's thread with the result of the write that covered a save.
  using Done = std::function<void(const Status&)>;

  explicit StoreWriter(std::shared_ptr<Store> store);
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;
  // Writes the save that still waits, then ends the thread.
  ~StoreWriter();

  // The thread that owns the state, always the same one: takes what a save of `state` writes,
  // with `session` as its session. Records that did not change since the last save taken are
  // shared with it, not copied.
  PersistedRecords take(const State& state, Session session);
  // Any thread: hands a save over. `done` runs once the save, or a newer one that replaced it,
  // has been written.
  void submit(PersistedRecords records, Done done);
  // Waits until every save handed over before the call is written.
  void wait();

 private:
  void run();

  const std::shared_ptr<Store> store_;
  PersistedRecords lastTaken_;  // the owner thread's alone
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<PersistedRecords> pending_;  // the newest save not yet started
  std::vector<Done> waiting_;                // who waits for `pending_`
  bool busy_ = false;                        // a save is being written
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the fields above exist
};

}  // namespace pembrel::model
