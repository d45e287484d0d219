/*
 * Keeps the first cancellation reason under a mutex and raises the atomic flag after storing it,
 * so pollers can check the flag without locking.
 */
#include "base/cancellation.h"

namespace pembrel {

const Error& CancellationToken::cancelledError() {
  static const Error error("The request was cancelled.");
  return error;
}

void CancellationToken::cancel(const Error& reason) {
  std::lock_guard lock(mutex_);
  if (!reason_) {
    reason_ = reason;
    cancelled_.store(true, std::memory_order_release);
  }
}

Error CancellationToken::error() const {
  std::lock_guard lock(mutex_);
  return reason_.value_or(cancelledError());
}

}  // namespace pembrel
