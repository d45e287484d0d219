#pragma once

#include <compare>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "browser/bounds.h"
#include "browser/event.h"

namespace pembrel::browser {

// The platform's handle of a shell window: a GtkWindow* on Linux, an HWND on Windows.
using NativeWindow = void*;

// Receives every event of a host, on the user-interface thread.
using EventCallback = std::function<void(const Event&)>;

// Default answers to the engine's permission requests: "allow", "deny", or anything else for the
// engine's own handling (the front end sends "ask").
struct Permissions {
  std::string Camera;
  std::string Microphone;
  std::string Location;

  friend bool operator==(const Permissions&, const Permissions&) = default;
};

// A key chord caught in page views: a Windows virtual-key code with its modifiers.
struct Key {
  unsigned Code = 0;
  bool Ctrl = false;
  bool Alt = false;
  bool Shift = false;

  friend auto operator<=>(const Key&, const Key&) = default;
};

// An extension allowed in private tabs, with the absolute folder of its unpacked files.
struct PrivateExtension {
  std::string ID;
  std::string Folder;

  friend bool operator==(const PrivateExtension&, const PrivateExtension&) = default;
};

// The engine's view of one loaded extension. `Error` names what the engine could not provide
// for it (the extension still runs without that); empty when nothing is missing.
struct Extension {
  std::string ID;
  std::string Name;
  bool Enabled = false;
  std::string Error;

  friend bool operator==(const Extension&, const Extension&) = default;
};

// The engine host of one browser window: it owns the window's page views (one per loaded tab),
// places and clips them inside the content rectangle, reports what happens in them as `Event`
// records and carries out the per-tab operations the controller asks for.
//
// Every operation runs on the user-interface thread, and implementations assert it. Operations that
// create a view may run that thread's loop while they wait for the engine, so the host (and the
// controller) can be re-entered during `AddTab`, `AddRelatedTab` and the first extension operation.
// After `Close`, operations that name a tab answer "browser is closed" (`CloseTab` succeeds),
// `SetBounds`, `SetVisible` and `SetChromeRegions` do nothing and no event is sent.
class Host {
 public:
  virtual ~Host() = default;

  // Tabs and placement.
  virtual Status AddTab(const std::string& id, const std::string& url, bool isPrivate) = 0;
  virtual Status Navigate(const std::string& id, const std::string& url) = 0;
  virtual Status Back(const std::string& id) = 0;
  virtual Status Forward(const std::string& id) = 0;
  virtual Status Reload(const std::string& id) = 0;
  virtual Status Stop(const std::string& id) = 0;
  virtual Status Activate(const std::string& id) = 0;
  virtual Status Focus(const std::string& id) = 0;
  // Never fails; an unknown identifier does nothing. Does not activate another tab.
  virtual Status CloseTab(const std::string& id) = 0;
  // Closes the host and everything it owns; idempotent.
  virtual void Close() = 0;
  virtual void SetBounds(const Bounds& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  // Moves a tab with its view, downloads and pending pop-ups into another window's host.
  virtual Status MoveTabTo(const std::string& id, Host* destination) = 0;

  // Chrome regions and clipping.
  virtual Status SetChromeRegions(const std::vector<ChromeRegion>& regions) = 0;

  // Downloads. An empty folder means the engine's default folder.
  virtual Status SetDownloadDirectory(const std::string& folder) = 0;
  virtual Status CancelDownload(const std::string& downloadID) = 0;

  // Engine extension operations. A returned error means the callback is never called;
  // otherwise the callback is called once, later, on the user-interface thread.
  virtual Status AddExtension(const std::filesystem::path& folder,
                              std::function<void(Result<Extension>)> done) = 0;
  virtual Status Extensions(std::function<void(Result<std::vector<Extension>>)> done) = 0;
  virtual Status RemoveExtension(const std::string& id, std::function<void(Status)> done) = 0;
  virtual Status EnableExtension(const std::string& id, bool enabled,
                                 std::function<void(Status)> done) = 0;

  // Page tools; results of `Find`, `Source` and `ClearData` arrive as events.
  virtual Status Find(const std::string& id, const std::string& query, bool backward) = 0;
  virtual Status SetZoom(const std::string& id, double factor) = 0;
  // `persist`: remember the volume for the page's later documents (false while dragging).
  virtual Status SetVolume(const std::string& id, double volume, bool persist) = 0;
  virtual Status SetMuted(const std::string& id, bool muted) = 0;
  virtual Status Source(const std::string& id) = 0;
  virtual Status ClearData(const std::string& id, bool site) = 0;
  virtual Status DevTools(const std::string& id) = 0;
  virtual Status JS(const std::string& id, const std::string& script) = 0;
  // The callback receives the script's result as JSON text.
  virtual Status Evaluate(const std::string& id, const std::string& script,
                          std::function<void(Result<std::string>)> done) = 0;
  virtual void SetPermissions(const Permissions& permissions) = 0;
  // The user's answer to the oldest question a tab asks ("permission" events): the engine's
  // request gets it, and the tab's next question, if any, is reported.
  virtual Status AnswerPermission(const std::string& id, bool allow) = 0;
  // Opens a view for a page's new-window request, handing it the opener's pending request.
  virtual Status AddRelatedTab(const std::string& id, const std::string& url,
                               const std::string& openerID) = 0;

  // Keyboard shortcuts caught in page views; replaces the whole map.
  virtual void SetShortcuts(std::map<Key, std::string> shortcuts) = 0;
};

// What the engine and the system it runs on are called, and how they behave, for the texts of
// the settings and About pages.
struct EngineInfo {
  std::string Name;                       // "WebKitGTK": the engine as messages name it
  std::string Engine;                     // "WebKitGTK 2.50.4"
  std::string System;                     // "Linux"
  std::string Prompter;                   // who asks the user for an "ask" permission
  bool SystemGrantsDevices = false;       // the system must allow camera and microphone as well
  bool DefaultBrowserInSettings = false;  // the system's settings choose the default browser
};

// The engine host module: makes hosts and keeps the state all hosts of the process share.
class HostModule {
 public:
  virtual ~HostModule() = default;

  // A host in the given shell window, with engine data below the absolute `dataDir`.
  virtual Result<std::unique_ptr<Host>> New(NativeWindow parent,
                                            const std::filesystem::path& dataDir,
                                            EventCallback callback) = 0;
  // The extensions allowed in private tabs; brings open private sessions in line.
  virtual void SetPrivateExtensions(std::vector<PrivateExtension> extensions) = 0;
  // Removes private profiles left behind by an earlier run; called before any host exists.
  virtual void CleanPrivateProfiles(const std::filesystem::path& dataDir) = 0;
  // Called on the UI thread while the first window's front end loads, before any host exists:
  // the engine may start what the first page needs meanwhile. Problems surface in `New`.
  virtual void Prepare(const std::filesystem::path& dataDir) { (void)dataDir; }
  virtual EngineInfo Engine() const { return {}; }
};

}  // namespace pembrel::browser
