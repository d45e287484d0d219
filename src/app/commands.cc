// The command protocol: every user action of the front end that is not navigation, settings or
// layout arrives as `Command` (name, a, b). A few commands wait or need the caller's thread and
// are handled here; the rest run on the main thread through `command`.

#include <algorithm>
#include <initializer_list>

#include "app/app.h"
#include "app/command_answer.h"
#include "app/text_numbers.h"
#include "base/try.h"

namespace pembrel::app {

namespace {

// Finds `name` in the first of `tables` that has it.
template <typename Table>
const typename Table::mapped_type* findCommand(std::initializer_list<const Table*> tables,
                                               std::string_view name) {
  for (const Table* table : tables) {
    if (const auto found = table->find(name); found != table->end()) {
      return &found->second;
    }
  }
  return nullptr;
}

}  // namespace

const App::CallerTable& App::callerCommands() {
  static const CallerTable table = {
      {"source", [](App& self, const shell::CallContext& context, const std::string& a,
                    const std::string&) { return self.source(context, a); }},
      {"pip-available",
       [](App& self, const shell::CallContext& context, const std::string& a, const std::string&) {
         return self.pictureInPictureAvailable(context, a);
       }},
      {"choose-download-directory",
       [](App& self, const shell::CallContext& context, const std::string&, const std::string&) {
         return self.chooseDownloadDirectory(context);
       }},
      {"default-browser",
       [](App& self, const shell::CallContext&, const std::string&, const std::string&) {
         return noAnswer(self.registerDefaultBrowser());
       }},
      {"make-app", [](App& self, const shell::CallContext& context, const std::string&,
                      const std::string& b) { return self.makeApp(context, b); }},
  };
  return table;
}

std::vector<std::string> App::CommandNames() {
  std::vector<std::string> names;
  for (const CallerTable* table : {&callerCommands(), &extensionCommands()}) {
    for (const auto& [name, handler] : *table) {
      names.emplace_back(name);
    }
  }
  for (const CommandTable* table : {&interfaceCommands(), &pageCommands(), &tabCommands(),
                                    &windowCommands(), &libraryCommands(), &siteAppCommands()}) {
    for (const auto& [name, handler] : *table) {
      names.emplace_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> App::Command(const shell::CallContext& context, const std::string& name,
                                 const std::string& a, const std::string& b) {
  if (const CallerHandler* waits =
          findCommand<CallerTable>({&callerCommands(), &extensionCommands()}, name)) {
    return (*waits)(*this, context, a, b);
  }
  return shell::invokeSync(*app, [&]() -> Result<std::string> {
    App& calling = target(context);
    // A command may close its own window; the controller stays until the command is done.
    const std::shared_ptr<App> keepAlive = calling.shared_from_this();
    if (const CommandHandler* own = findCommand<CommandTable>({&interfaceCommands()}, name)) {
      return (*own)(calling, CommandCall{name, a, b, a});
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
  if (const CommandHandler* handler =
          findCommand<CommandTable>({&pageCommands(), &tabCommands(), &windowCommands(),
                                     &libraryCommands(), &siteAppCommands()},
                                    name)) {
    return (*handler)(*this, call);
  }
  if (name.starts_with(kNumberedTabCommand)) {
    // The number shortcuts: the N-th tab, or the last when there are fewer.
    const std::optional<std::int64_t> number =
        parseWholeNumber(name.substr(kNumberedTabCommand.size()));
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
  std::shared_ptr<TextSlot> slot;
  PEMBREL_TRY(shell::invokeSync(*app, [&]() -> Status {
    App& asking = target(context);
    asker = asking.weak_from_this();
    timeout = asking.sourceRequests_.timeout;
    tabID = id.empty() ? asking.state.ActiveID : id;
    if (!asking.host || !asking.tabLifecycle().loaded.contains(tabID)) {
      return Error("No website is open");
    }
    slot = asking.sourceRequests_.add(tabID);
    if (Status requested = asking.host->Source(tabID); !requested) {
      asking.sourceRequests_.forget(tabID, slot);
      return requested;
    }
    return {};
  }));
  if (std::optional<std::string> text = slot->waitFor(timeout)) {
    return std::move(*text);
  }
  app->post([asker, tabID, slot] {
    if (const std::shared_ptr<App> alive = asker.lock()) {
      alive->sourceRequests_.forget(tabID, slot);
    }
  });
  return Error("Reading page source timed out");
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
