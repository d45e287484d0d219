#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "browser/host.h"

namespace pembrel::fakes {

class FakeHostModule;

// A host that records every call as one line ("AddTab <id> <url> private=0") and keeps just
// enough state to answer like the real one: its tabs, the active tab, bounds and visibility.
// The test sends engine events through `send` and makes an operation fail through `failures`.
class FakeHost : public browser::Host {
 public:
  FakeHost(FakeHostModule& module, browser::NativeWindow parent, std::filesystem::path dataDir,
           browser::EventCallback callback);
  ~FakeHost() override;

  // --- What the test drives ---
  // Reports an event as the engine would.
  void send(const browser::Event& event);
  // Operation name ("AddTab", "MoveTabTo", ...) -> the error it answers.
  std::map<std::string, Error, std::less<>> failures;
  // Called after a successful `Source`, where the engine would start reading the page.
  std::function<void(const std::string& id)> onSource;
  // Answers scripts run with Evaluate at once, as the page would; when it is not set or answers
  // nothing, the request waits in `evaluations` for the test to answer it.
  std::function<std::optional<Result<std::string>>(const std::string& id,
                                                   const std::string& script)>
      evaluator;
  struct Evaluation {
    std::string id;
    std::string script;
    std::function<void(Result<std::string>)> done;
  };
  std::vector<Evaluation> evaluations;
  // A key-down in a tab's page view, as the real host handles it: a bound chord (or Escape
  // while loading) is reported as "shortcut" and kept from the page. True when it was.
  bool keyPress(const std::string& id, const browser::Key& pressed, bool loading);

  // --- What the test reads ---
  const browser::NativeWindow parent;
  const std::filesystem::path dataDir;
  std::vector<std::string> calls;
  std::vector<std::string> tabs;  // open tabs in creation order
  std::string active;
  browser::Bounds bounds;
  bool visible = true;
  bool closed = false;
  std::vector<browser::ChromeRegion> regions;
  browser::Permissions permissions;
  std::map<browser::Key, std::string> shortcuts;
  std::string downloadDirectory;

  // The calls of one operation, in order.
  std::vector<std::string> callsOf(std::string_view operation) const;
  bool hasTab(const std::string& id) const;

  // --- browser::Host ---
  Status AddTab(const std::string& id, const std::string& url, bool isPrivate) override;
  Status Navigate(const std::string& id, const std::string& url) override;
  Status Back(const std::string& id) override;
  Status Forward(const std::string& id) override;
  Status Reload(const std::string& id) override;
  Status Stop(const std::string& id) override;
  Status Activate(const std::string& id) override;
  Status Focus(const std::string& id) override;
  Status CloseTab(const std::string& id) override;
  void Close() override;
  void SetBounds(const browser::Bounds& content) override;
  void SetVisible(bool show) override;
  Status MoveTabTo(const std::string& id, browser::Host* destination) override;
  Status SetChromeRegions(const std::vector<browser::ChromeRegion>& list) override;
  Status SetDownloadDirectory(const std::string& folder) override;
  Status CancelDownload(const std::string& downloadID) override;
  Status AddExtension(const std::filesystem::path& folder,
                      std::function<void(Result<browser::Extension>)> done) override;
  Status Extensions(std::function<void(Result<std::vector<browser::Extension>>)> done) override;
  Status RemoveExtension(const std::string& id, std::function<void(Status)> done) override;
  Status EnableExtension(const std::string& id, bool enabled,
                         std::function<void(Status)> done) override;
  Status Find(const std::string& id, const std::string& query, bool backward) override;
  Status SetZoom(const std::string& id, double factor) override;
  Status SetVolume(const std::string& id, double volume, bool persist) override;
  Status SetMuted(const std::string& id, bool muted) override;
  Status Source(const std::string& id) override;
  Status ClearData(const std::string& id, bool site) override;
  Status DevTools(const std::string& id) override;
  Status JS(const std::string& id, const std::string& script) override;
  Status Evaluate(const std::string& id, const std::string& script,
                  std::function<void(Result<std::string>)> done) override;
  void SetPermissions(const browser::Permissions& answers) override;
  Status AnswerPermission(const std::string& id, bool allow) override;
  Status AddRelatedTab(const std::string& id, const std::string& url,
                       const std::string& openerID) override;
  void SetShortcuts(std::map<browser::Key, std::string> chords) override;

 private:
  void record(std::string line) { calls.push_back(std::move(line)); }
  // The configured failure of an operation, else the real host's answers for a closed host or
  // an unknown tab.
  Status check(std::string_view operation, const std::string& id);
  std::optional<Error> failure(std::string_view operation) const;
  void addTab(const std::string& id);

  FakeHostModule& module_;
  browser::EventCallback callback_;
};

// Makes fake hosts and records the process-wide calls.
class FakeHostModule : public browser::HostModule {
 public:
  // Answers an extension operation as the module's settings say.
  void answer(std::string_view operation, std::function<void(std::optional<Error>)> deliver);

  std::optional<Error> failNew;  // the error New answers, if any
  std::vector<FakeHost*> hosts;  // every live host, oldest first
  std::vector<std::vector<browser::PrivateExtension>> privateExtensions;  // each call's list
  std::vector<std::filesystem::path> cleanedProfiles;

  // --- The engine profile's extensions, shared by every host as the real profile is ---
  // Loaded extensions in load order. AddExtension gives a folder the identifier of the key in
  // its manifest, else one made from the folder's path, as the engine does.
  std::vector<browser::Extension> extensions;
  // Operation name ("AddExtension", "Extensions", ...) -> the error its callback answers.
  std::map<std::string, Error, std::less<>> extensionFailures;
  // The identifier AddExtension gives instead of the engine's own, when set.
  std::optional<std::string> assignedID;
  // What AddExtension reports the engine could not provide for an extension it loaded.
  std::string unsupportedNotice;
  // Answers are delivered through `post` (later, as the engine does) when it is set, else at
  // once. While `holdAnswers` is set they wait in `held` until `releaseAnswers`.
  std::function<void(std::function<void()>)> post;
  bool holdAnswers = false;
  std::vector<std::function<void()>> held;
  void releaseAnswers();
  // The loaded extension with this identifier, or none.
  browser::Extension* loadedExtension(const std::string& id);
  // Runs on the caller's thread whenever an extension operation is asked for, before it answers.
  std::function<void(const std::string& operation)> onExtensionCall;

  FakeHost& host(size_t index) { return *hosts.at(index); }
  // The live host in this shell window, or none.
  FakeHost* hostIn(browser::NativeWindow parent);

  Result<std::unique_ptr<browser::Host>> New(browser::NativeWindow parent,
                                             const std::filesystem::path& dataDir,
                                             browser::EventCallback callback) override;
  void SetPrivateExtensions(std::vector<browser::PrivateExtension> allowed) override;
  void CleanPrivateProfiles(const std::filesystem::path& dataDir) override;
  browser::EngineInfo Engine() const override { return engine; }
  browser::EngineInfo engine{"WebView2", "", "", "", false, false};  // what Engine answers
};

}  // namespace pembrel::fakes
