// Picture-in-picture: floating a tab's video, and the watch that brings the user back to the tab
// when they leave picture-in-picture while the video keeps playing.

#include "app/app.h"
#include "app/command_answer.h"
#include "app/picture_in_picture_scripts.h"
#include "base/try.h"

namespace pembrel::app {

namespace {

constexpr std::chrono::milliseconds kFloatingPollInterval{500};
constexpr std::chrono::milliseconds kAvailabilityWait{500};
// A watched video that never floats within this time is not going to.
constexpr std::chrono::seconds kFloatingStartLimit{5};

}  // namespace

Result<std::string> App::pictureInPictureAvailable(const shell::CallContext& context,
                                                   const std::string& id) {
  const auto slot = std::make_shared<TextSlot>();
  const Status asked = shell::invokeSync(*app, [&]() -> Status {
    App& asking = target(context);
    const std::string tabID = id.empty() ? asking.state.ActiveID : id;
    if (!asking.host || !asking.tabLifecycle().loaded.contains(tabID)) {
      slot->offer("false");
      return {};
    }
    return asking.host->Evaluate(tabID, kPictureInPictureAvailableScript,
                                 [slot](Result<std::string> answer) {
                                   slot->offer(answer ? std::move(answer.value()) : "false");
                                 });
  });
  if (!asked) {
    return asked.error();
  }
  // A page that does not answer in time is treated as having nothing to float.
  return slot->waitFor(kAvailabilityWait).value_or("false");
}

Status App::toggleFloating(const std::string& id) {
  PEMBREL_TRY(host->JS(id, kPictureInPictureToggleScript));
  watchFloating(id);
  return {};
}

void App::watchIfFloating(const std::string& id) {
  if (!host || !tabLifecycle_.loaded.contains(id)) {
    return;
  }
  (void)host->Evaluate(
      id, kFloatingCheckScript, [self = weak_from_this(), id](Result<std::string> answer) {
        const std::shared_ptr<App> alive = self.lock();
        if (alive && answer && answer.value() == "true" && !alive->lifecycle().shuttingDown) {
          alive->watchFloating(id);
        }
      });
}

void App::watchFloating(const std::string& id) {
  if (floatingWatches_.watch(id)) {
    scheduleFloatingPoll();
  }
}

void App::scheduleFloatingPoll() {
  floatingWatches_.scheduleNext(app->startTimer(
      kFloatingPollInterval, [this] { later([](App& self) { self.pollFloating(); }); }));
}

void App::pollFloating() {
  if (lifecycle_.shuttingDown || !host || floatingWatches_.empty()) {
    floatingWatches_.stopPolling();
    return;
  }
  // Answers may come back at once and end watches, so walk a copy.
  const FloatingWatches::Watches watched = floatingWatches_.all();
  for (const auto& [id, record] : watched) {
    const Status asked = host->Evaluate(
        id, kFloatingStateScript,
        [self = weak_from_this(), tabID = id, watch = record](Result<std::string> answer) {
          if (const std::shared_ptr<App> alive = self.lock()) {
            alive->floatingAnswer(tabID, watch, answer);
          }
        });
    if (!asked) {
      floatingWatches_.end(id);
    }
  }
  scheduleFloatingPoll();
}

void App::floatingAnswer(const std::string& id, const std::shared_ptr<FloatingTab>& record,
                         const Result<std::string>& answer) {
  if (floatingWatches_.find(id) != record) {
    return;  // the watch ended or began anew since this question was asked
  }
  if (!answer) {
    floatingWatches_.end(id);
    return;
  }
  if (answer.value() == R"("floating")") {
    record->seen = true;
    return;
  }
  if (record->seen) {
    floatingWatches_.end(id);
    if (answer.value() == R"("playing")" && id != state.ActiveID) {
      backToTab(id);
    }
    return;
  }
  if (floatingWatches_.now() - record->since > kFloatingStartLimit) {
    floatingWatches_.end(id);
  }
}

void App::backToTab(const std::string& id) {
  if (lifecycle_.shuttingDown || !activate(id)) {
    return;
  }
  emit();
  if (window) {
    if (window->isMinimised()) {
      window->restore();
    }
    window->show();
    window->focus();
  }
}

}  // namespace pembrel::app
