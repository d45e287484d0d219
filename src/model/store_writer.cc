/*
 * Passes saves from the submitting threads to one writer thread through a single pending slot.
 * submit fills the slot and wakes run, which empties it, writes with the mutex released and then
 * reports the result to the callbacks gathered meanwhile.
 */
#include "model/store_writer.h"

#include <utility>

namespace pembrel::model {

StoreWriter::StoreWriter(std::shared_ptr<Store> store)
    : store_(std::move(store)), thread_([this] { run(); }) {}

StoreWriter::~StoreWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

PersistedRecords StoreWriter::take(const State& state, Session session) {
  lastTaken_ = takeRecords(state, std::move(session), &lastTaken_);
  return lastTaken_;
}

void StoreWriter::submit(PersistedRecords records, Done done) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = std::move(records);
    waiting_.push_back(std::move(done));
  }
  changed_.notify_all();
}

// Must not be called from a Done callback: busy_ is cleared only after the callbacks return.
void StoreWriter::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !pending_ && !busy_; });
}

void StoreWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || pending_; });
    if (!pending_) {
      return;  // stopping, and the last save is written
    }
    const PersistedRecords records = std::move(*pending_);
    pending_.reset();
    // If saves A, B and C arrive during one write, C alone is written next and its result answers
    // all three.
    const std::vector<Done> waiting = std::move(waiting_);
    waiting_.clear();
    busy_ = true;
    lock.unlock();
    const Status written = store_->Persist(records);
    for (const Done& done : waiting) {
      if (done) {
        done(written);
      }
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace pembrel::model
