// The manual update's Updater: one per update, a fresh one after a cancellation, and none once
// the program is ending, so that a download started during shutdown ends at once.

#include "app/self_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pembrel::app {
namespace {

TEST(SelfUpdate, TheManualUpdaterAfterEachWayOfEnding) {
  struct Case {
    std::string name;
    std::function<void(SelfUpdate&)> end;
    bool fresh;      // the next update gets another Updater
    bool cancelled;  // the Updater it gets is cancelled already
  };
  const Case cases[] = {
      {"nothing ended", [](SelfUpdate&) {}, false, false},
      {"the update was cancelled", [](SelfUpdate& updates) { updates.cancelManual(); }, true,
       false},
      {"the program is ending", [](SelfUpdate& updates) { updates.stop(); }, false, true},
      {"cancelled, then the program ends",
       [](SelfUpdate& updates) {
         updates.cancelManual();
         updates.stop();
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelfUpdate updates;
    const auto first = updates.manualUpdater();
    c.end(updates);
    const auto next = updates.manualUpdater();
    EXPECT_EQ(next != first, c.fresh);
    EXPECT_EQ(next->cancelled(), c.cancelled);
  }
}

}  // namespace
}  // namespace pembrel::app
