#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "base/json.h"
#include "browser/gtk/extensions/content_scripts.h"
#include "browser/gtk/extensions/extension_package.h"
#include "browser/gtk/extensions/extension_storage.h"
#include "browser/gtk/extensions/webkit_handles.h"
#include "browser/gtk/webkit_host.h"
#include "browser/host.h"

// The Chrome extension runtime of one browser profile on WebKitGTK. It keeps the profile's
// loaded extensions (and remembers them in the engine's folder of the profile), serves their
// files on the chrome-extension: scheme, puts their content scripts, styles and request filters
// into every page view of the profile, runs their background pages in hidden views and answers
// the calls of their `chrome` objects.
namespace pembrel::browser::gtk::extensions {

// What a message or connection with no listener to take it ends with, as in Chrome.
inline constexpr char kNoReceiver[] =
    "Could not establish connection. Receiving end does not exist.";

class ExtensionRuntime {
 public:
  // Makes the runtime of a profile's regular context (once) and loads the extensions the
  // profile remembers. `dataDir` is the profile's folder.
  static ExtensionRuntime& install(WebKitWebContext* context, const std::filesystem::path& dataDir);
  // The runtime of a context, or nullptr.
  static ExtensionRuntime* of(WebKitWebContext* context);

  ~ExtensionRuntime();
  ExtensionRuntime(const ExtensionRuntime&) = delete;
  ExtensionRuntime& operator=(const ExtensionRuntime&) = delete;

  // The engine operations of the host; callbacks run later on the main loop.
  Status add(const std::filesystem::path& folder, std::function<void(Result<Extension>)> done);
  Status list(std::function<void(Result<std::vector<Extension>>)> done);
  Status remove(const std::string& id, std::function<void(Status)> done);
  Status enable(const std::string& id, bool enabled, std::function<void(Status)> done);

  // A tab's view joins the profile's extensions: a private tab's view gets only the extensions
  // allowed in private tabs.
  void attach(Tab& tab);
  // The extensions allowed in private tabs changed.
  void setPrivateExtensions(const std::vector<PrivateExtension>& allowed);
  // A private session's context serves the allowed extensions' files too.
  void servePrivateContext(WebKitWebContext* context);

  // A ruleset's filter is compiled (or `error` says why not): every tab of the profile gets it.
  static void filterReady(void* job, WebKitUserContentFilter* filter, GError* error);

  // What a bridge handler knows about where a call comes from: set by the host when it
  // registers the handler, never taken from the message.
  struct Binding {
    std::weak_ptr<ExtensionRuntime*> runtime;
    WebKitUserContentManager* manager = nullptr;
    std::string extension;  // empty for the pages' handler: the page's own address says
    bool contentScript = false;
  };

 private:
  struct Loaded {
    ExtensionPackage package;
    bool enabled = true;
    ExtensionContent content;
    std::vector<ContentFilterPtr> filters;
    std::vector<std::string> skippedRules;  // lines for the extension's error
    std::set<std::string> reported;         // APIs its code reached for that are missing
    GObjectPtr<WebKitWebView> background;
    // Its background page is loading, so its listeners are not in place yet: the messages for
    // it wait in `untilBackgroundReady`, in the order they were sent.
    bool backgroundStarting = false;
    // Its background page waits for the first page a tab loads (or for a message), so that a
    // start shows that page sooner; what is for the background meanwhile waits too.
    bool backgroundDeferred = false;
    std::vector<std::function<void()>> untilBackgroundReady;
    bool installedNow = false;  // added by the user: its background hears runtime.onInstalled
    bool sessionForContentScripts = false;  // storage.session.setAccessLevel opened it to them
  };
  // A page view the runtime serves: a tab's (weakly held) or an extension's background view.
  // Related views (a page's pop-ups) share their opener's content manager, and with it the
  // scripts, styles and bridge handlers put into it.
  struct View {
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* manager = nullptr;
    TabWeakRef tab;
    int tabID = 0;  // the number scripts know the tab by; 0 for background views
    bool privateTab = false;
    std::string backgroundOf;         // extension whose background page this is
    std::string committed;            // the address of the document it shows
    std::set<std::string> installed;  // extensions whose content the view has
    bool loadStarted = false;         // a load started that has not committed or ended yet
    bool afterLoadRan = false;        // the document's after-load scripts were sent at its load
    bool idleNoticed = false;         // they were sent before, as it was idle but still loading
    // The events that the extension's pages shown in it listen to, by extension: tab events go
    // only where they are heard. Kept while the view lives, as a page shown again from the
    // back-forward cache still has its listeners.
    std::map<std::string, std::set<std::string>> listening;
  };
  // A call of a `chrome` object, with the sender the host has established (never the page).
  struct Call {
    std::string extension;
    View* from = nullptr;
    bool contentScript = false;
    std::string api;
    Json args;
    ScriptReplyPtr reply;
    GObjectPtr<JSCContext> context;
  };

  ExtensionRuntime(WebKitWebContext* context, const std::filesystem::path& dataDir);

  // Loading and the remembered list (extension_runtime.cc).
  // A restored extension's background page starts once the first tab has loaded
  // (`deferBackground`); one the user adds or turns on starts at once.
  Result<Loaded*> load(const std::filesystem::path& folder, bool enabled, bool deferBackground);
  void unload(const std::string& id);
  void remember();
  void restore();
  Extension describe(const Loaded& loaded) const;
  std::string problems(const Loaded& loaded) const;

  // Page views (extension_views.cc).
  View& track(WebKitWebView* view);
  static void viewGone(gpointer self, GObject* view);
  static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void viewShown(GtkWidget* widget, gpointer self);
  static void titleChanged(WebKitWebView* view, GParamSpec*, gpointer self);
  View* viewOf(WebKitWebView* view);
  // The view a bridge call came from: the views of a content manager, the one that can make
  // such a call (a tab for content scripts, the extension's own page for the pages' handler).
  View* senderOf(WebKitUserContentManager* manager, bool contentScript, const std::string& id);
  // True when another view shares `view`'s content manager and has `id`'s content in it.
  bool sharedContent(const View& view, const std::string& id) const;
  View* viewOfTab(int tabID);
  bool wanted(const View& view, const Loaded& loaded) const;
  // True when the document the view committed to is one the extension's content scripts are for.
  bool runsContentScripts(const View& view, const Loaded& loaded) const;
  void sync(View& view);
  void syncAll();
  void install(View& view, Loaded& loaded);
  void uninstall(View& view, Loaded& loaded);
  Json tabObject(const View& view, const Loaded& loaded) const;
  void broadcastTabEvent(const std::string& kind, const View& about,
                         const std::function<Json(const Loaded&)>& data);

  // Background pages (background_pages.cc).
  void startBackground(Loaded& loaded);
  void deferBackground(Loaded& loaded);
  void startDeferredBackgrounds();
  // The same once the main loop is back: a tab's finished load is reported before the views
  // start.
  void startDeferredBackgroundsSoon();
  static gboolean backgroundDelayEnded(gpointer self);
  void stopBackground(Loaded& loaded);
  void backgroundLoaded(View& view);
  // The background page starts loading (again): messages for it wait until it has loaded.
  void backgroundStarting(View& view);
  // Runs `task` once the extension's background page has loaded (or is gone); now when it has
  // or the extension has none. A deferred background page stays deferred.
  void whenBackgroundReady(const std::string& id, std::function<void()> task);
  // The waiting messages go on: to the loaded page, or to no receiver when it failed or went.
  static void releaseWaiting(Loaded& loaded);
  static void backgroundCrashed(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                gpointer self);
  // A tab started a load: answers a tabs.create waiting for it.
  void tabStarted(View& view);

  // Content scripts that run once the top document is idle (after_load_scripts.cc): when its load
  // has finished, or when the document has been interactive for a while and still loads.
  void documentLoaded(View& view);
  void runAfterLoadScripts(View& view);
  static void documentIdle(WebKitUserContentManager* manager, gpointer result, gpointer binding);

  // The scheme (extension_scheme.cc).
  static void serveRequest(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request);

  // Request filters (content_filters.cc).
  void compileRulesets(const std::string& id);
  WebKitUserContentFilterStore* filterStore();

  // The bridge (chrome_bridge.cc).
  using CallPtr = std::shared_ptr<Call>;
  static gboolean messageReceived(WebKitUserContentManager* manager, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer binding);
  void dispatch(const CallPtr& call);
  static void answer(Call& call, const Json& value);
  static void fail(Call& call, const std::string& message);
  // Sends an event or a message into a view's world of the extension (its main world for the
  // extension's own pages, `world` empty); `done` gets the JSON text the receiver answered with.
  void deliver(WebKitWebView* view, const std::string& world, const std::string& kind,
               const Json& data, std::function<void(Result<std::string>)> done);
  // To the extension's background (once it is ready) and its pages in tabs; with
  // `onlyListeners`, only to those that listen to `kind`.
  void deliverToPages(const Loaded& loaded, const std::string& kind, const Json& data,
                      bool onlyListeners = false);
  // True when the view's pages of extension `id` listen to `kind`.
  static bool listens(const View& view, const std::string& id, const std::string& kind);
  // True when a page of the extension may hear `kind`: one listens, or its background page has
  // not run its scripts yet (what is sent to it meanwhile waits, and goes to it if it listens).
  bool mayHear(const Loaded& loaded, const std::string& kind) const;
  // To those and to its content scripts in every tab.
  void deliverToAll(const Loaded& loaded, const std::string& kind, const Json& data);
  // The extension whose own page the view shows, or nullptr.
  Loaded* pageOwner(const View& view);
  // Opens a tab at `url` through the controller, from `from`'s window or any window.
  Status openTab(const std::string& url, const View* from);
  // An address an extension may open in a tab: web pages and its own pages.
  Result<std::string> tabAddress(const Loaded& loaded, const Json& url) const;
  // The sender a receiver is told about.
  Json senderObject(const Call& call);
  // Offers `data` as `kind` to the extension's background and its pages but the caller's, one
  // after another, until `taken` accepts one's answer; `none` runs when none did (`heard`:
  // one had a listener).
  using Taker = std::function<bool(WebKitWebView* target, const std::string& answer)>;
  void offerToPages(const CallPtr& call, const std::string& kind, const Json& data, Taker taken,
                    std::function<void(bool heard)> none);
  void sendMessage(const CallPtr& call);
  // Long-lived connections (message_ports.cc).
  void portCall(const CallPtr& call);
  // The ports with an end in `view` (or of extension `id`) close: their other ends hear of it.
  void closePortsOf(WebKitWebView* view);
  void closePortsOfExtension(const std::string& id);
  void sendToTab(const CallPtr& call);
  void storageCall(const CallPtr& call);
  void tabsCall(const CallPtr& call);
  void scriptingCall(const CallPtr& call);
  bool mayScript(const Loaded& loaded, const View& view) const;

  WebKitWebContext* context_;  // owns the runtime
  std::filesystem::path dataDir_;
  std::map<std::string, std::unique_ptr<Loaded>> extensions_;
  std::vector<std::string> order_;  // identifiers in load order
  std::vector<std::unique_ptr<View>> views_;
  std::set<std::string> privateAllowed_;
  std::vector<WebKitWebContext*> privateContexts_;  // weak
  ExtensionStorage storage_;
  ExtensionStorage
      session_;  // in memory: gone when the extension is turned off or the browser quits
  GObjectPtr<WebKitUserContentFilterStore> filterStore_;
  guint backgroundDelay_ = 0;  // the source that starts deferred background pages at the latest
  int nextTabID_ = 1;
  std::map<WebKitHost*, int> windowIDs_;
  struct PendingCreate {
    std::string url;
    std::shared_ptr<Call> call;
  };
  std::vector<PendingCreate> pendingCreates_;
  // A runtime.connect port: its opener's end and, once a listener took it, the other end (a
  // world of a view: the extension's world for content scripts, the main world of its pages).
  struct PortEnd {
    WebKitWebView* view = nullptr;
    std::string world;
    bool operator==(const PortEnd&) const = default;
  };
  struct Port {
    std::string extension;
    PortEnd opener;
    std::optional<PortEnd> receiver;
    std::vector<Json> waiting;  // the opener's messages sent before a listener took the port
  };
  std::map<std::string, Port> ports_;  // by the identifier the opener chose
  void deliverToPortEnd(const PortEnd& end, const std::string& kind, const Json& data);
  void closePortsWhere(const std::function<bool(const Port&)>& closing);
  std::shared_ptr<ExtensionRuntime*> alive_;  // what answers arriving later hold on to
};

}  // namespace pembrel::browser::gtk::extensions
