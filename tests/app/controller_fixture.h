#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/window_options.h"
#include "base/files.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_host.h"
#include "fakes/fake_shell.h"
#include "model/operations.h"
#include "model/store.h"

namespace pembrel::testing {

// A folder of its own under the system's temporary folder, removed afterwards.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pembrel-app-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A tab with an address, as a restored session holds it.
inline model::Tab savedTab(const std::string& url) {
  model::Tab tab = model::NewTab(url, false);
  tab.Title = url;
  tab.Unloaded = true;
  return tab;
}

// A browser with a fake shell and fake hosts: the root window's controller as the entry sequence
// makes it, with its store in a temporary folder. Each test drives it through the bound methods
// and checks what the fakes recorded, the published state and the files.
class Controller : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  std::filesystem::path storeFolder = folder.path() / "Data";
  fakes::FakeShell shell;
  fakes::FakeHostModule hosts;
  std::shared_ptr<fakes::FakeDesktop> desktop = std::make_shared<fakes::FakeDesktop>();
  std::shared_ptr<model::Store> store;
  std::shared_ptr<app::App> root;
  std::vector<std::function<void()>> threads;  // work the controller started on threads

  Controller() {
    EXPECT_TRUE(makePrivateFolder(storeFolder));
    store = std::make_shared<model::Store>(storeFolder);
  }

  ~Controller() override {
    threads.clear();
    root.reset();
  }

  // The browser state of a start with these tabs, the first one active unless told otherwise.
  static model::State withTabs(std::vector<model::Tab> tabs, size_t active = 0) {
    model::State state = model::Empty();
    state.Tabs = std::move(tabs);
    state.ActiveID = state.Tabs.at(active).ID;
    return state;
  }

  // Opens the root window with this state; its front end becomes ready unless told otherwise.
  void launch(model::State state, bool ready = true) {
    root = std::make_shared<app::App>(&shell, hosts, store, folder.path() / "Browser",
                                      std::move(state));
    root->desktop = desktop;
    root->extensionInstalls().startThread = [this](std::function<void()> work) {
      threads.push_back(std::move(work));
    };
    root->window = &shell.createWindow(app::browserWindowOptions(root->state.Settings, "Pembrel"));
    root->bindWindow();
    shell.options.onShutdown = [this] { root->quitting(); };
    if (ready) {
      frontEndReady(shell.windows.size() - 1);
    }
  }

  // Runs the work the controller started on threads, each while this thread serves the loop.
  void runThreads() {
    std::vector<std::function<void()>> work = std::move(threads);
    threads.clear();
    for (const std::function<void()>& each : work) {
      shell.callFromWorker(each);
    }
  }

  void frontEndReady(size_t window) {
    shell.window(window).ready();
    shell.runPending();
  }

  // The controller of the n-th window that is open, in opening order.
  app::App& window(size_t index) { return *root->windowList().windows.at(index); }
  fakes::FakeWindow& shellWindow(const app::App& controller) {
    for (const auto& candidate : shell.windows) {
      if (candidate->id() == controller.windowID) {
        return *candidate;
      }
    }
    throw std::logic_error("no such window");
  }
  fakes::FakeHost& hostOf(const app::App& controller) {
    return *hosts.hostIn(shellWindow(controller).nativeHandle());
  }
  shell::CallContext from(const app::App& controller) { return {controller.windowID}; }

  // Calls `Command` from a worker thread, as the shell does, for the window `caller`.
  Result<std::string> commandFrom(const app::App& caller, const std::string& name,
                                  const std::string& a = "", const std::string& b = "") {
    std::optional<Result<std::string>> answer;
    shell.callFromWorker([&] { answer.emplace(root->Command(from(caller), name, a, b)); });
    return std::move(*answer);
  }
  Result<std::string> command(const std::string& name, const std::string& a = "",
                              const std::string& b = "") {
    return commandFrom(*root, name, a, b);
  }

  // An engine event about a tab.
  static browser::Event tabEvent(const std::string& type, const std::string& tabID) {
    browser::Event event;
    event.Type = type;
    event.TabID = tabID;
    return event;
  }

  // The last state the window published.
  model::State published(const app::App& controller) {
    model::State state;
    EXPECT_TRUE(model::decodeJson(shellWindow(controller).lastState(), state).ok());
    return state;
  }

  static std::vector<std::string> ids(const std::vector<model::Tab>& tabs) {
    std::vector<std::string> result;
    for (const model::Tab& tab : tabs) {
      result.push_back(tab.ID);
    }
    return result;
  }

  // Waits for the saves handed to the background writer, then runs what they posted back.
  void settleSaves() {
    if (root) {
      root->waitForSaves();
    }
    shell.runPending();
  }

  // Removes a file of the store, or the whole store folder without a name, once the saves
  // handed to the background writer are written, so that none of them brings it back.
  void removeStored(const std::string& name = "") {
    if (root) {
      root->waitForSaves();
    }
    std::filesystem::remove_all(name.empty() ? storeFolder : storeFolder / name);
  }

  // A record as the store last wrote it, once the saves handed over so far are written.
  template <typename Record>
  Record stored(const std::string& name) {
    if (root) {
      root->waitForSaves();
    }
    Record record{};
    model::Store reader(storeFolder);
    EXPECT_TRUE(reader.Load(name, record));
    return record;
  }

  bool fileExists(const std::string& name) const {
    if (root) {
      root->waitForSaves();
    }
    return std::filesystem::exists(storeFolder / name);
  }
};

}  // namespace pembrel::testing
