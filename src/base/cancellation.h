#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "base/error.h"

namespace pembrel {

// Lets the owner of a request end the work done for it from another thread. Blocking work
// polls cancelled() and, once it is set, returns error() unchanged, so the caller recognises
// its own cancellation.
class CancellationToken {
 public:
  // "The request was cancelled.", the reason when none is given.
  static const Error& cancelledError();

  void cancel() { cancel(cancelledError()); }
  // The first reason wins; later calls change nothing.
  void cancel(const Error& reason);

  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // The reason given to cancel(); cancelledError() before that.
  Error error() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Error> reason_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace pembrel
