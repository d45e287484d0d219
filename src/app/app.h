#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/background.h"
#include "app/extension_installs.h"
#include "app/floating_watches.h"
#include "app/page_area.h"
#include "app/permission_prompts.h"
#include "app/saving.h"
#include "app/self_update.h"
#include "app/site_app_manifest.h"
#include "app/source_requests.h"
#include "app/state_publication.h"
#include "app/tab_lifecycle.h"
#include "app/text_slot.h"
#include "app/window_lifecycle.h"
#include "app/window_list.h"
#include "base/cancellation.h"
#include "base/error.h"
#include "base/thread_checker.h"
#include "base/time.h"
#include "browser/host.h"
#include "extension/download.h"
#include "extension/manifest.h"
#include "model/state.h"
#include "model/store.h"
#include "model/store_writer.h"
#include "shell/desktop_integration.h"
#include "shell/shell.h"
#include "update/updater.h"

namespace pembrel::app {

// The controller of one browser window. The first window's controller is the root: it keeps the
// list of windows and owns the controllers of the later ones, and its methods are the ones the
// front end of every window calls (`Snapshot`, `Navigate`, `Command`, `UpdateSettings`,
// `SetBounds`, `SetChromeRegions`, `SetOverlayVisible`). Those bound methods may be called from any
// thread; everything else runs on the shell's main thread, which is the only thread that touches a
// controller's fields, its host and its timers.
//
// Controllers are always held by shared_ptr: work that runs later holds a weak reference, so a
// window that closed meanwhile is simply skipped.
class App : public std::enable_shared_from_this<App> {
 public:
  App(shell::Application* application, browser::HostModule& hosts,
      std::shared_ptr<model::Store> store, std::filesystem::path profileDir, model::State state);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // --- Identity: what every part of the controller works with ---
  shell::Application* app;              // the one application, shared by all windows
  shell::Window* window = nullptr;      // none once the window has closed
  std::string windowID;                 // the shell's identifier of `window`
  std::unique_ptr<browser::Host> host;  // none until `start` succeeds
  model::State state;                   // this window's copy of the browser state
  std::shared_ptr<model::Store> store;  // the root's, shared by every window
  std::filesystem::path profileDir;     // engine profile folder handed to every host
  StatePublisher publisher;             // what the front end was last sent of the state
  std::optional<AppManifest> manifest;  // set when running as a site app
  std::filesystem::path faviconDir;     // the favicon cache; every window uses the root's
  browser::HostModule& hosts;           // makes this window's host
  ThreadChecker mainThread;             // the shell's main thread, where the controller is made
  // Root only: the desktop the browser runs on (opening files, launchers, default browser).
  std::shared_ptr<shell::DesktopIntegration> desktop;

  // --- Sub-states ---
  // The root's queue of work off the main thread (favicon writes, abandoned staging folders).
  BackgroundQueue& backgroundTasks();
  // Where the page views go and whether they show.
  PageArea& pageArea() { return pageArea_; }
  const PageArea& pageArea() const { return pageArea_; }
  // Which tabs have a view, were closed recently or are due to unload.
  TabLifecycle& tabLifecycle() { return tabLifecycle_; }
  const TabLifecycle& tabLifecycle() const { return tabLifecycle_; }
  // Started, restored, shutting down; the work waiting for the host.
  WindowLifecycle& lifecycle() { return lifecycle_; }
  const WindowLifecycle& lifecycle() const { return lifecycle_; }
  // The root and, on the root, every window.
  WindowList& windowList() { return windowList_; }
  const WindowList& windowList() const { return windowList_; }
  // The delayed save and the root's writer.
  Saving& saving() { return saving_; }
  const Saving& saving() const { return saving_; }
  // Root only: the self-update.
  SelfUpdate& selfUpdate() { return selfUpdate_; }
  // Pending extension installs and how the engine's extension calls are made.
  ExtensionInstalls& extensionInstalls() { return extensionInstalls_; }
  const ExtensionInstalls& extensionInstalls() const { return extensionInstalls_; }
  // The questions this window's pages ask.
  const PermissionPrompts& permissionPrompts() const { return permissionPrompts_; }
  // The callers waiting for this window's pages' source.
  SourceRequests& sourceRequests() { return sourceRequests_; }
  // The picture-in-picture watches of this window's tabs and their poll.
  FloatingWatches& floatingWatches() { return floatingWatches_; }

  // --- Start-up and window binding ---
  // Makes and binds the first window. Its front end loads once the first page has loaded (or
  // after a while, or at once when no page loads), so that the page's web process starts
  // without the front end's competing for the processor.
  void openFirstWindow(const std::string& title);
  // Enters the window into the root's list and subscribes to its events.
  void bindWindow();
  // Creates the host once the front end is ready and loads the active tab; runs once.
  void start();
  // The first window's one-time step as the loop starts: start, open the command-line addresses,
  // let the front end load once the first page has, reopen the other windows of the last session.
  void restoreFirstWindow(const std::vector<std::string>& arguments);
  // A second launch of the program: its addresses open in a running window.
  void secondLaunch(const std::vector<std::string>& arguments);
  // The application quits: save once more and shut every window down.
  void quitting();

  // --- Tabs ---
  std::string newTab(const std::string& address, bool isPrivate);
  Status activate(const std::string& id);
  void closeTab(const std::string& id, bool remember);
  void unload(const std::string& id);
  // Arms the timed unload of a tab (replacing an earlier one) and shows its due time.
  Status scheduleUnload(const std::string& id, std::chrono::minutes delay);
  // Stops and forgets a tab's timed unload, if any.
  void forgetUnload(const std::string& id);
  // Main thread: the work of the bound `Navigate`.
  Status navigate(const std::string& text);
  void openArguments(const std::vector<std::string>& arguments);
  // A page opened by another page: it takes over the opener's pending new-window request.
  std::string newRelatedTab(const std::string& address, bool isPrivate,
                            const std::string& openerID);

  // --- Publication and saving ---
  // Brings this window's front end to its whole state with a "browser:state" message.
  void emit();
  // (Re)arms the save that runs 250 ms after the last change.
  void schedulePersist();
  // Takes what this window saves and hands it to the root's writer; a failure reaches
  // `StorageError` once it is known.
  void persist();
  // Blocks until every save handed to the writer is on disk.
  void waitForSaves();
  // Copies the window's size and maximised flag into the settings.
  void saveWindow();
  // Ends the window's activity without saving.
  void shutdown();
  Status updateSettings(model::Settings settings);

  // --- Windows ---
  App& owner();
  bool isSiteApp() const { return manifest.has_value(); }
  // The window whose front end made a bound-method call.
  App& target(const shell::CallContext& context);
  App& newWindow(const std::optional<model::WindowSession>& session);
  // Copies a shared part of this window's state ("settings", history, saved links, pinned
  // tabs), named by the command that changed it, to the other windows.
  void syncShared(std::string_view what);
  Status moveTabToWindow(const std::string& id);
  void updateWindowState();
  void updateVisibility();
  // Main thread: the work of the bound `SetBounds`.
  Status setBounds(int x, int y, int width, int height);
  Status setChromeRegions(std::vector<browser::ChromeRegion> regions);
  void setOverlayVisible(bool visible);
  // Whether the active tab's page view shows: loaded with an address, without an error, and not
  // covered by the front end's overlay.
  bool pageShown() const;
  // Shows or hides the page views after the active tab's error changed; the keyboard follows.
  void refreshPageVisibility();

  // --- Keyboard focus ---
  // The keyboard goes to the active page when it shows, otherwise to the front end.
  void keyboardToPage();
  // The front end takes the keyboard for one of its own views.
  void keyboardToFrontEnd();

  // --- Permission questions ---
  // A tab's question changed ("permission" event); the front end hears the new list.
  void permissionAsked(const browser::Event& event);
  // A tab that closes or unloads asks nothing any more.
  void forgetPermissionPrompt(const std::string& id);
  // "answer-permission": "allow" or "deny" for the tab's open question.
  Status answerPermission(const std::string& id, const std::string& answer);

  // --- Commands from the front end ---
  // Main thread: the work of the bound `Command`. Runs one command for this window, then shares,
  // saves and publishes whatever it changed, also when it failed.
  Result<std::string> command(const std::string& name, const std::string& a, const std::string& b);
  // A tab's volume from the slider: {"volume": 0..1, "dragging": bool}.
  Status setVolume(const std::string& id, const std::string& json);
  // "set-shortcut" (ID, key JSON or empty to clear), "reset-shortcut" (ID), "reset-shortcuts":
  // stored, then given to every window and every host.
  Status changeShortcut(std::string_view name, const std::string& id, const std::string& key);

  // --- Desktop integration and site apps ---
  // Opens a file with its program, or shows it selected in the file manager.
  Status openPath(const std::string& path, bool select);
  // The user's interface language as a language tag ("de-DE"); "en" without a desktop.
  std::string uiLocale();
  // Opens the "Make an App" window with a first name and address, or brings it back.
  void openMakeAppWindow(const std::string& name, const std::string& url);

  // --- Picture-in-picture ---
  // Starts watching a tab whose video floats right now.
  void watchIfFloating(const std::string& id);
  // Watches a tab (an existing watch keeps its start) and makes sure the poll runs.
  void watchFloating(const std::string& id);
  // Asks every watched tab whether its video floats, plays or stopped; runs every 500 ms while
  // any tab is watched.
  void pollFloating();
  // The user left picture-in-picture with the video playing: show them its tab.
  void backToTab(const std::string& id);

  // --- Self-update ---
  // Starts the background update: a round 1.5 seconds from now, then hourly.
  void autoUpdate();
  // Shows every window the "install and relaunch" button for `version`.
  void setUpdateReady(const std::string& version);
  // The program is ending: cancels the running updates and the next round.
  void stopUpdates();
  // --- Extensions: installing (these wait, so never on the main thread unless said) ---
  // The review JSON of a store package, kept as a pending installation.
  Result<std::string> prepareExtension(const std::string& link);
  // The same for a file or folder the user picks; empty when the dialog is cancelled.
  Result<std::string> chooseExtensionFile();
  Status installExtension(const std::string& token);
  void cancelExtension(const std::string& token);
  // Main thread: the installation slot and the pending entries.
  Status beginInstall(const std::string& id);
  void cancelWindowExtensions();
  void setInstalling(const std::string& value);
  const model::Extension* findExtension(std::string_view id) const;
  std::filesystem::path extensionsFolder();
  // Main thread: stores the list, gives it to every window and the engine, refreshes the store.
  Status saveExtensions(const std::vector<model::Extension>& list);
  // Engine extension operations, awaited (up to `browserTimeout`).
  Result<browser::Extension> addExtension(const std::filesystem::path& folder);
  Status removeLoadedExtension(const std::string& id);
  Status enableLoadedExtension(const std::string& id, bool enabled);
  Result<std::vector<browser::Extension>> loadedExtensions();
  // Runs one engine extension operation on the main thread and waits for its answer.
  template <typename T>
  Result<T> awaitBrowser(
      std::function<Status(browser::Host&, std::function<void(Result<T>)>)> operation);

  // --- Extensions: management ---
  Status removeExtension(const std::string& id);
  Status enableExtension(const std::string& id, bool enabled);
  Status reloadExtension(const model::Extension& record);
  // Main thread.
  Status allowInPrivate(const std::string& id, bool allowed);
  Status openExtension(const std::string& id, const std::string& page);
  // Main thread, after a non-private tab's view was made: loads the stored extensions into the
  // engine once per run.
  void checkExtensions();

  // --- Store pages (main thread) ---
  void updateStorePage(const std::string& tabID);
  void updateStorePages();

  // --- Engine events ---
  void browserEvent(const browser::Event& event);

  // --- Bound methods: any thread; they run on the main thread for the calling window ---
  model::State Snapshot(const shell::CallContext& context);
  // Any thread: runs `navigate` on the main thread for the calling window.
  Status Navigate(const shell::CallContext& context, const std::string& text);
  Status UpdateSettings(const shell::CallContext& context, const model::Settings& settings);
  // Any thread: runs `setBounds` on the main thread for the calling window.
  Status SetBounds(const shell::CallContext& context, int x, int y, int width, int height);
  Status SetChromeRegions(const shell::CallContext& context,
                          const std::vector<browser::ChromeRegion>& regions);
  void SetOverlayVisible(const shell::CallContext& context, bool visible);
  // Every other user action: a command name with two texts; the answer is a text. Any thread:
  // runs `command` on the main thread for the calling window (extension commands wait for the
  // engine on the calling thread).
  Result<std::string> Command(const shell::CallContext& context, const std::string& name,
                              const std::string& a, const std::string& b);
  // Every command name `Command` answers, sorted: the names of all the command tables. The
  // numbered "select-tab-N" commands are not listed; they share the prefix `kNumberedTabCommand`.
  static std::vector<std::string> CommandNames();
  static constexpr std::string_view kNumberedTabCommand = "select-tab-";
  // The self-update's bound methods, on the root.
  std::string GetCurrentVersion();
  Result<update::SelfUpdateResponse> CheckUpdates();
  update::SelfUpdateResult DoUpdate(const std::string& address,
                                    const std::string& signatureAddress);
  void CancelUpdate();
  Status RestartApp();
  void ShowUpdateAvailableDialog();

 private:
  // One command as `command` dispatches it: `tabID` is `a`, or the active tab when `a` is empty.
  struct CommandCall {
    const std::string& name;
    const std::string& a;
    const std::string& b;
    std::string tabID;
  };
  // The command tables: each group of commands keeps its handlers under their names, and
  // together the tables are the one list of the names the controller answers.
  // Commands of the calling window that run on the main thread through `command`.
  using CommandHandler = std::function<Result<std::string>(App& window, const CommandCall& call)>;
  using CommandTable = std::map<std::string_view, CommandHandler>;
  static const CommandTable& pageCommands();
  static const CommandTable& tabCommands();
  static const CommandTable& windowCommands();
  static const CommandTable& libraryCommands();
  static const CommandTable& siteAppCommands();
  // Commands about the front end's own views and the per-window controls that publish what they
  // change themselves: main thread, without the after-command step.
  static const CommandTable& interfaceCommands();
  // Commands that wait (for the page, the user, the network or the engine): called on the root
  // from the caller's thread, so that the main thread stays free to deliver what they wait for.
  using CallerHandler = std::function<Result<std::string>(
      App& root, const shell::CallContext& context, const std::string& a, const std::string& b)>;
  using CallerTable = std::map<std::string_view, CallerHandler>;
  static const CallerTable& callerCommands();
  static const CallerTable& extensionCommands();
  // "default-browser" and "make-app", called on the root from the caller's thread.
  Status registerDefaultBrowser();
  Result<std::string> makeApp(const shell::CallContext& context, const std::string& json);
  // "store-placed": whether the store page shows its own install button.
  Result<std::string> storeButtonPlaced(const shell::CallContext& context, const std::string& id);
  // The review of a prepared staging folder; main-thread parts through invokeSync.
  Result<std::string> awaitReview(const std::filesystem::path& staging, bool fromFile,
                                  const extension::Manifest& read);
  void endPreparation(const std::filesystem::path& staging, bool kept);
  // What the steps of a preparation work with.
  struct Preparation {
    std::filesystem::path staging;  // not made yet: the steps unpack into it
    std::shared_ptr<CancellationToken> cancellation;
    std::optional<extension::Transport> transport;
  };
  // Takes the install slot for `id` ("file" for a local package), runs `steps` and ends the
  // preparation: the staging folder and the slot stay taken only when a review came out.
  // The body of `checkExtensions`, on its own thread.
  void checkLoadedExtensions();
  Result<std::string> prepare(const std::string& id,
                              const std::function<Result<std::string>(const Preparation&)>& steps);
  void sendPermissionPrompts();
  Status setZoom(const std::string& id, double zoom);
  // "pip": floats the tab's best video or takes it back, then watches the tab.
  Status toggleFloating(const std::string& id);
  // "pip-available", called on the root from the caller's thread: waits for the page's answer.
  Result<std::string> pictureInPictureAvailable(const shell::CallContext& context,
                                                const std::string& id);
  // Runs `pollFloating` 500 ms from now.
  void scheduleFloatingPoll();
  void floatingAnswer(const std::string& id, const std::shared_ptr<FloatingTab>& record,
                      const Result<std::string>& answer);
  Status toggleMute(const std::string& id);
  Status duplicateTab(const std::string& id);
  void reopenTab();
  // Sizes the window so that the page area gets the size asked for in `json`.
  Status resizeForPage(const std::string& json);

  // "source", called on the root from the caller's thread: waits for the page's answer.
  Result<std::string> source(const shell::CallContext& context, const std::string& id);
  // "choose-download-directory", called on the root from the caller's thread.
  Result<std::string> chooseDownloadDirectory(const shell::CallContext& context);

  // The tab report ("state", "navigation-completed") folded into the tab.
  void tabReport(const browser::Event& event);
  // Sends an event other than the state to this window's front end.
  void sendEvent(const std::string& name, const Json& data);

  model::Tab* findTab(std::string_view id);
  // Creates the tab's view; the tab keeps its record whether or not that works.
  Status loadTab(const std::string& id);
  void unloadDue(const std::string& id);
  // The closing hook of this window.
  void closing();
  // Until the front end reports the page area, places the page by the remembered insets; and
  // places it again as the window changes size once it was placed so.
  void placePageByInsets();
  void followWindowByInsets();
  // The first window's front end: waits for the first page when one is loading, else loads.
  void loadFrontEndAfterFirstPage();
  void loadFrontEnd();
  void copyPinnedTabsFrom(const App& source);
  void transferTab(App& destination, const std::string& id, model::Tab copy);
  // Runs `work` later on the main thread unless this controller is gone by then.
  void later(std::function<void(App&)> work);
  void release(const App* child);

  void automaticRound();
  // Sends the download's progress to the update window, if it is open.
  void sendUpdateProgress(double fraction);
  PageArea pageArea_;
  TabLifecycle tabLifecycle_;
  WindowLifecycle lifecycle_;
  WindowList windowList_;
  Saving saving_;
  SelfUpdate selfUpdate_;
  ExtensionInstalls extensionInstalls_;
  PermissionPrompts permissionPrompts_;
  SourceRequests sourceRequests_;
  FloatingWatches floatingWatches_;
  std::unique_ptr<BackgroundQueue> background_;  // root only: made on first use
};

}  // namespace pembrel::app
