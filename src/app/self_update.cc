#include "app/self_update.h"

namespace pembrel::app {

std::shared_ptr<update::Updater> SelfUpdate::manualUpdater() {
  std::lock_guard lock(mutex_);
  // A cancelled update ends that download only: the next one gets a fresh cancellation, unless
  // the program is ending.
  if (!manual_ || (manual_->cancelled() && !stopped_)) {
    manual_ = std::make_shared<update::Updater>(service);
  }
  return manual_;
}

void SelfUpdate::cancelManual() {
  std::lock_guard lock(mutex_);
  if (manual_) {
    manual_->Cancel();
  }
}

void SelfUpdate::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  if (manual_) {
    manual_->Cancel();
  }
}

bool SelfUpdate::stopped() {
  std::lock_guard lock(mutex_);
  return stopped_;
}

}  // namespace pembrel::app
