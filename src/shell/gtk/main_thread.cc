#include "shell/gtk/main_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace pembrel::shell::gtk {

// The pending work and the one idle source that drains it. The source holds a reference to the
// queue, so a source still attached when the MainThread goes away never touches freed memory.
struct MainThread::Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> work;
  GSource* source = nullptr;  // attached while work waits; guarded by mutex
  GMainContext* context = nullptr;

  static gboolean drain(gpointer data) {
    auto* queue = static_cast<std::shared_ptr<Queue>*>(data);
    (*queue)->runPending();
    return G_SOURCE_REMOVE;
  }

  static void release(gpointer data) { delete static_cast<std::shared_ptr<Queue>*>(data); }

  void schedule(const std::shared_ptr<Queue>& self) {
    source = g_idle_source_new();
    // Before redraws and input, like any answer the user is waiting for.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &Queue::drain, new std::shared_ptr<Queue>(self), &Queue::release);
    g_source_attach(source, context);
  }

  // Runs the work that was queued when the drain began; work posted meanwhile gets a new round,
  // so other sources (input, redraws) run in between.
  void runPending() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex);
      batch.swap(work);
      g_source_unref(source);
      source = nullptr;
    }
    for (std::function<void()>& item : batch) {
      item();
    }
  }

  void stop() {
    std::lock_guard lock(mutex);
    if (source) {
      g_source_destroy(source);
      g_source_unref(source);
      source = nullptr;
    }
    work.clear();
  }
};

namespace {

class SourceTimer : public Timer {
 public:
  SourceTimer(GMainContext* context, std::chrono::milliseconds delay, std::function<void()> fire) {
    const auto milliseconds = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(
        0, std::min<std::chrono::milliseconds::rep>(delay.count(), G_MAXUINT)));
    source_ = g_timeout_source_new(milliseconds);
    g_source_set_callback(source_, &SourceTimer::onFire, new std::function<void()>(std::move(fire)),
                          &SourceTimer::release);
    g_source_attach(source_, context);
  }
  ~SourceTimer() override {
    stop();
    g_source_unref(source_);
  }
  SourceTimer(const SourceTimer&) = delete;
  SourceTimer& operator=(const SourceTimer&) = delete;

  void stop() override { g_source_destroy(source_); }

 private:
  static gboolean onFire(gpointer data) {
    // Moved out first: the work may destroy this timer, which frees the stored function.
    std::function<void()> fire = std::move(*static_cast<std::function<void()>*>(data));
    fire();
    return G_SOURCE_REMOVE;
  }
  static void release(gpointer data) { delete static_cast<std::function<void()>*>(data); }

  GSource* source_ = nullptr;
};

}  // namespace

MainThread::MainThread() : owner_(std::this_thread::get_id()), queue_(std::make_shared<Queue>()) {
  queue_->context = g_main_context_default();
}

MainThread::~MainThread() {
  queue_->stop();
}

void MainThread::post(std::function<void()> work) {
  std::lock_guard lock(queue_->mutex);
  queue_->work.push_back(std::move(work));
  if (!queue_->source) {
    queue_->schedule(queue_);
  }
}

void MainThread::invokeSync(std::function<void()> work) {
  if (isCurrent()) {
    work();
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  post([&work, done] {
    work();
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->signal.notify_all();
  });
  std::unique_lock lock(done->mutex);
  done->signal.wait(lock, [&] { return done->done; });
}

std::unique_ptr<Timer> MainThread::startTimer(std::chrono::milliseconds delay,
                                              std::function<void()> fire) {
  return std::make_unique<SourceTimer>(queue_->context, delay, std::move(fire));
}

}  // namespace pembrel::shell::gtk
