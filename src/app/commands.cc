// The command protocol: every user action of the front end that is not navigation, settings or
// layout arrives as `Command` (name, a, b). A few commands wait or need the caller's thread and
// are handled here; the rest run on the main thread through `command`.

#include "app/app.h"
#include "app/command_answer.h"
#include "app/text_numbers.h"

namespace pembrel::app {

namespace {

bool changesShortcuts(std::string_view name) {
  return name == "set-shortcut" || name == "reset-shortcut" || name == "reset-shortcuts";
}

}  // namespace

Result<std::string> App::Command(const shell::CallContext& context, const std::string& name,
                                 const std::string& a, const std::string& b) {
  // These wait (for the page, for the user) on the caller's thread, so that the main thread
  // stays free to deliver what they wait for.
  if (name == "source") {
    return source(context, a);
  }
  if (name == "pip-available") {
    return pictureInPictureAvailable(context, a);
  }
  if (name == "choose-download-directory") {
    return chooseDownloadDirectory(context);
  }
  if (name == "default-browser") {
    return noAnswer(registerDefaultBrowser());
  }
  if (name == "make-app") {
    return makeApp(context, b);
  }
  if (CommandAnswer answer = extensionCommand(context, name, a, b)) {
    return std::move(*answer);
  }
  return shell::invokeSync(*app, [&]() -> Result<std::string> {
    App& calling = target(context);
    // A command may close its own window; the controller stays until the command is done.
    const std::shared_ptr<App> keepAlive = calling.shared_from_this();
    if (name == "set-volume") {
      return noAnswer(calling.setVolume(a, b));
    }
    if (changesShortcuts(name)) {
      return noAnswer(calling.changeShortcut(name, a, b));
    }
    if (CommandAnswer answer = calling.interfaceCommand(name, a, b)) {
      return std::move(*answer);
    }
    return calling.command(name, a, b);
  });
}

Result<std::string> App::command(const std::string& name, const std::string& a,
                                 const std::string& b) {
  PEMBREL_ASSERT_ON_THREAD(mainThread);
  // The front end always sees the actual state, also after a failed command. A name the browser
  // does not know changed nothing, so it neither publishes nor saves: the front end asks some of
  // them over and over (a store page's poll), and each would rewrite every record.
  struct AfterCommand {
    App& window;
    const std::string& name;
    bool unknown = false;
    ~AfterCommand() {
      if (unknown) {
        return;
      }
      window.syncShared(name);
      window.schedulePersist();
      window.emit();
    }
  } after{*this, name};

  const CommandCall call{name, a, b, a.empty() ? state.ActiveID : a};
  for (const auto group :
       {&App::pageCommand, &App::tabCommand, &App::windowCommand, &App::libraryCommand,
        &App::siteAppCommand, &App::extensionOpenCommand}) {
    if (CommandAnswer answer = (this->*group)(call)) {
      return std::move(*answer);
    }
  }
  if (name.starts_with("select-tab-")) {
    // The number shortcuts: the N-th tab, or the last when there are fewer.
    const std::optional<std::int64_t> number = parseWholeNumber(name.substr(11));
    if (number && *number >= 1 && !state.Tabs.empty()) {
      const size_t index = std::min(static_cast<size_t>(*number), state.Tabs.size()) - 1;
      return noAnswer(activate(state.Tabs[index].ID));
    }
    return noAnswer();
  }
  after.unknown = true;
  return Error("Unknown command: " + name);
}

Result<std::string> App::source(const shell::CallContext& context, const std::string& id) {
  std::weak_ptr<App> asker;
  std::string tabID;
  std::chrono::milliseconds timeout{};
  const auto slot = std::make_shared<TextSlot>();
  const Status asked = shell::invokeSync(*app, [&]() -> Status {
    App& asking = target(context);
    asker = asking.weak_from_this();
    timeout = asking.sourceTimeout;
    tabID = id.empty() ? asking.state.ActiveID : id;
    if (!asking.host || !asking.loaded.contains(tabID)) {
      return Error("No website is open");
    }
    asking.sourceWaiters[tabID].push_back(slot);
    if (Status requested = asking.host->Source(tabID); !requested) {
      asking.forgetSourceWaiter(tabID, slot);
      return requested;
    }
    return {};
  });
  if (!asked) {
    return asked.error();
  }
  if (std::optional<std::string> text = slot->waitFor(timeout)) {
    return std::move(*text);
  }
  app->post([asker, tabID, slot] {
    if (const std::shared_ptr<App> alive = asker.lock()) {
      alive->forgetSourceWaiter(tabID, slot);
    }
  });
  return Error("Reading page source timed out");
}

void App::forgetSourceWaiter(const std::string& tabID, const std::shared_ptr<TextSlot>& slot) {
  const auto waiting = sourceWaiters.find(tabID);
  if (waiting != sourceWaiters.end()) {
    std::erase(waiting->second, slot);
    if (waiting->second.empty()) {
      sourceWaiters.erase(waiting);
    }
  }
}

Result<std::string> App::chooseDownloadDirectory(const shell::CallContext& context) {
  std::weak_ptr<App> asker;
  shell::Window* dialogParent = nullptr;
  shell::invokeSync(*app, [&] {
    App& asking = target(context);
    asker = asking.weak_from_this();
    dialogParent = asking.window;
  });
  if (!dialogParent) {
    return std::string();  // the window closed meanwhile: nothing to choose for
  }
  Result<std::string> chosen = dialogParent->chooseFolder("Choose Download Folder");
  if (!chosen) {
    return chosen.error();
  }
  const std::string folder = chosen.value();
  if (folder.empty()) {
    return std::string();  // cancelled
  }
  // Only this window: the other windows keep their folder until the settings change there.
  shell::invokeSync(*app, [&] {
    if (const std::shared_ptr<App> choosing = asker.lock()) {
      choosing->state.Settings.DownloadDirectory = folder;
      if (choosing->host) {
        (void)choosing->host->SetDownloadDirectory(folder);
      }
      choosing->schedulePersist();
      choosing->emit();
    }
  });
  return folder;
}

}  // namespace pembrel::app
