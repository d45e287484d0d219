/*
 * Answers an extension's calls that list, open, change and close tabs, and those that run scripts
 * or add styles in them. A call is picked by its API name, checked, and then answered or failed.
 * Two kinds finish later: a created tab's call waits in pendingCreates_ until tabStarted sees a
 * view with the same address, and an injection is answered from WebKit's callback. Tabs are opened
 * and closed by events emitted on a tab's host, while an update loads the address straight into
 * the view.
 */
#include <algorithm>

#include "browser/gtk/extensions/chrome_api_script.h"
#include "browser/gtk/extensions/content_scripts.h"
#include "browser/gtk/extensions/extension_files.h"
#include "browser/gtk/extensions/extension_runtime.h"

// chrome.tabs and chrome.scripting: tabs as the runtime sees them through their page views.
namespace pembrel::browser::gtk::extensions {

namespace {

// Gives 0 for anything but an integer; views that are no tab carry the same 0 as their tabID.
int tabIDOf(const Json& value) {
  return value.is_number_integer() ? value.get<int>() : 0;
}

// True when the tab object passes the filters of a tabs.query.
bool passes(const Json& tab, const Json& query) {
  // A filter of the wrong type is ignored rather than refused, so {"pinned": "yes"} leaves out no
  // tab.
  for (const char* flag : {"active", "highlighted", "pinned"}) {
    if (query.contains(flag) && query[flag].is_boolean() && tab[flag] != query[flag]) {
      return false;
    }
  }
  // Negative window ids are not compared with the tab's window, so they leave out no tab here.
  if (query.contains("windowId") && query["windowId"].is_number_integer() &&
      query["windowId"].get<int>() >= 0 && tab["windowId"] != query["windowId"]) {
    return false;
  }
  if (query.contains("status") && query["status"].is_string() && tab["status"] != query["status"]) {
    return false;
  }
  // One pattern or a list of them; the tab passes when at least one matches. An entry that is no
  // text or does not parse matches nothing, so an empty list, or one with only such entries,
  // leaves out every tab. A tab object without an address fails as well.
  if (query.contains("url")) {
    Json patterns = query["url"].is_array() ? query["url"] : Json::array({query["url"]});
    if (!tab.contains("url")) {
      return false;
    }
    bool matched = false;
    for (const Json& text : patterns) {
      if (!text.is_string()) {
        continue;
      }
      Result<MatchPattern> pattern = MatchPattern::parse(text.get<std::string>());
      if (pattern && matchesRegex(pattern.value().regex(), tab["url"].get<std::string>())) {
        matched = true;
      }
    }
    if (!matched) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<std::string> ExtensionRuntime::tabAddress(const Loaded& loaded, const Json& url) const {
  if (url.is_null()) {
    return std::string("about:blank");
  }
  if (!url.is_string()) {
    return Error("The tab's address must be a text.");
  }
  std::string address = url.get<std::string>();
  // The closing slash matters to the prefix check below: without it, an origin that merely begins
  // with this id would pass too.
  const std::string origin = "chrome-extension://" + loaded.package.id + "/";
  if (address.find(':') == std::string::npos) {
    address = origin + (address.starts_with('/') ? address.substr(1) : address);
  }
  if (address.starts_with("http://") || address.starts_with("https://") ||
      address == "about:blank" || address.starts_with(origin)) {
    return address;
  }
  return Error("Extensions may open only web pages and their own pages in tabs.");
}

// Needs a view with a host to send the event through. The caller's own view serves if it has one;
// otherwise, as for a page outside any window, the first hosted view that is not private does, so
// such a call never opens its tab from a private one.
Status ExtensionRuntime::openTab(const std::string& url, const View* from) {
  const View* opener = from != nullptr && from->tab.host() != nullptr ? from : nullptr;
  for (const std::unique_ptr<View>& view : views_) {
    if (opener == nullptr && view->tab.host() != nullptr && !view->privateTab) {
      opener = view.get();
    }
  }
  if (opener == nullptr) {
    return Error("No browser window is open.");
  }
  // The controller opens the page as a new tab next to the opener, as for a page's pop-up.
  Event event = tabEvent("new-tab", opener->tab.id);
  event.URL = url;
  opener->tab.host()->emit(event);
  return {};
}

// Completes a waiting tabs.create. The first entry with exactly this view's address is taken, so
// two calls for the same address are answered in the order they were made, one for each view that
// starts. Entries whose extension is no longer loaded are passed over.
void ExtensionRuntime::tabStarted(View& view) {
  const gchar* uri = webkit_web_view_get_uri(view.view);
  const std::string address = uri ? uri : "";
  for (auto pending = pendingCreates_.begin(); pending != pendingCreates_.end(); ++pending) {
    if (pending->url == address && extensions_.contains(pending->call->extension)) {
      // Copied before the erase, which destroys the entry and its own pointer to the call.
      CallPtr call = pending->call;
      pendingCreates_.erase(pending);
      answer(*call, tabObject(view, *extensions_.at(call->extension)));
      return;
    }
  }
}

// The extension must be loaded, since at() throws otherwise. Private tabs are left out of queries,
// and elsewhere reported with the same message as a missing tab, unless the extension is in
// privateAllowed_.
void ExtensionRuntime::tabsCall(const CallPtr& call) {
  const Loaded& loaded = *extensions_.at(call->extension);
  const Json& args = call->args;
  const Json first = args.empty() ? Json() : args[0];
  const bool privateAllowed = privateAllowed_.contains(call->extension);
  if (call->api == "tabs.query") {
    Json tabs = Json::array();
    for (const std::unique_ptr<View>& view : views_) {
      if (view->tabID == 0 || view->tab.host() == nullptr ||
          (view->privateTab && !privateAllowed)) {
        continue;
      }
      Json tab = tabObject(*view, loaded);
      // A caller without a host has no window of its own, so for it every tab counts as being in
      // the current window.
      const bool sameWindow =
          call->from->tab.host() == nullptr || call->from->tab.host() == view->tab.host();
      if (first.is_object() && first.value("currentWindow", false) == true && !sameWindow) {
        continue;
      }
      if (passes(tab, first.is_object() ? first : Json::object())) {
        tabs.push_back(std::move(tab));
      }
    }
    answer(*call, tabs);
  } else if (call->api == "tabs.get" || call->api == "tabs.getCurrent") {
    const View* view = call->api == "tabs.get" ? viewOfTab(tabIDOf(first))
                                               : (call->from->tabID ? call->from : nullptr);
    // A caller that is no tab gets an answer without a value here, not an error.
    if (view == nullptr && call->api == "tabs.getCurrent") {
      answer(*call, Json::value_t::discarded);
    } else if (view == nullptr || (view->privateTab && !privateAllowed)) {
      fail(*call, "No tab with id: " + dumpJson(first) + ".");
    } else {
      answer(*call, tabObject(*view, loaded));
    }
  } else if (call->api == "tabs.create") {
    Result<std::string> address =
        tabAddress(loaded, first.is_object() ? first.value("url", Json()) : Json());
    if (!address) {
      fail(*call, address.error().message());
      return;
    }
    if (Status opened = openTab(address.value(), call->from); !opened) {
      fail(*call, opened.error().message());
      return;
    }
    // The call stays unanswered until tabStarted finds this entry. It is added only after openTab
    // succeeded, so a failed call, already answered above, leaves nothing behind to be answered
    // twice.
    pendingCreates_.push_back(PendingCreate{address.value(), call});
  } else if (call->api == "tabs.update") {
    // Without a tab id the call means the caller's own tab, if it is one.
    View* view =
        first.is_null() ? (call->from->tabID ? call->from : nullptr) : viewOfTab(tabIDOf(first));
    const Json properties = args.size() > 1 ? args[1] : Json::object();
    if (view == nullptr || (view->privateTab && !privateAllowed)) {
      fail(*call, "No tab with id: " + dumpJson(first) + ".");
      return;
    }
    // All keys are checked before the address is loaded, so a call with an unsupported one changes
    // nothing.
    for (const auto& [key, value] : properties.items()) {
      if (key != "url" && !(key == "active" && value == Json(true))) {
        fail(*call, "Not supported here: chrome.tabs.update " + key);
        return;
      }
    }
    if (properties.contains("url")) {
      Result<std::string> address = tabAddress(loaded, properties["url"]);
      if (!address) {
        fail(*call, address.error().message());
        return;
      }
      webkit_web_view_load_uri(view->view, address.value().c_str());
    }
    answer(*call, tabObject(*view, loaded));
  } else if (call->api == "tabs.remove") {
    for (const Json& id : first.is_array() ? first : Json::array()) {
      View* view = viewOfTab(tabIDOf(id));
      if (view == nullptr || (view->privateTab && !privateAllowed)) {
        fail(*call, "No tab with id: " + dumpJson(id) + ".");
        return;
      }
    }
    for (const Json& id : first) {
      View* view = viewOfTab(tabIDOf(id));
      view->tab.host()->emit(tabEvent("close-tab", view->tab.id));
    }
    answer(*call, Json::value_t::discarded);
  } else {
    fail(*call, "Not supported here: chrome." + call->api);
  }
}

// Judged by the address the view shows at the time of the call, so the answer can change as the
// tab navigates. A view without an address is tested as an empty text, which no match pattern
// fits, as each requires "://".
bool ExtensionRuntime::mayScript(const Loaded& loaded, const View& view) const {
  const gchar* uri = webkit_web_view_get_uri(view.view);
  const std::string address = uri ? uri : "";
  if (matchesAny(loaded.package.hostAccess, address)) {
    return true;
  }
  // activeTab: the tab the user is looking at.
  WebKitHost* host = view.tab.host();
  return loaded.package.permissions.contains("activeTab") && host != nullptr &&
         host->activeTabID() == view.tab.id;
}

// Builds the body of an async function for the page and hands it to WebKit. The checks go from the
// extension's permission to the tab and then to its current address, and each failure answers the
// call at once, before anything runs.
void ExtensionRuntime::scriptingCall(const CallPtr& call) {
  const Loaded& loaded = *extensions_.at(call->extension);
  if (!loaded.package.permissions.contains("scripting")) {
    fail(*call, "The extension lacks the \"scripting\" permission.");
    return;
  }
  const Json details = call->args.empty() ? Json::object() : call->args[0];
  const Json target = details.is_object() ? details.value("target", Json::object()) : Json();
  View* view = viewOfTab(target.is_object() ? tabIDOf(target.value("tabId", Json())) : 0);
  if (view == nullptr || !view->installed.contains(call->extension)) {
    fail(*call, "No tab with id: " + dumpJson(target.value("tabId", Json())) + ".");
    return;
  }
  if (!mayScript(loaded, *view)) {
    fail(*call, "Cannot access contents of the page. The extension lacks host permission for it.");
    return;
  }
  // Styles are adopted from the extension's world, where the page's scripts cannot reach the
  // objects that make them.
  const std::string world =
      details.value("world", Json("ISOLATED")) == Json("MAIN") && call->api != "scripting.insertCSS"
          ? ""
          : contentWorldName(loaded.package.id);
  std::string body;
  if (call->api == "scripting.insertCSS") {
    std::string css =
        details.value("css", Json("")).is_string() ? details.value("css", std::string()) : "";
    for (const Json& file : details.value("files", Json::array())) {
      Result<std::string> text =
          file.is_string() ? readExtensionFile(loaded.package.folder, file.get<std::string>())
                           : Result<std::string>(Error("A file name must be a text."));
      if (!text) {
        fail(*call, text.error().message());
        return;
      }
      css += text.value();
    }
    // adoptStyleSheetScript supplies the statements; the returned null is not passed on, as the
    // callback answers insertCSS without a value.
    body = adoptStyleSheetScript(css) + " return null;";
  } else if (call->api == "scripting.executeScript") {
    if (details.value("func", Json()).is_string()) {
      Json arguments = details.value("args", Json::array());
      // The function "(a, b) => a + b" with the arguments [1, 2] becomes "return [await ((a, b) =>
      // a + b)(...[1,2])];", which gives [3]. The await lets a function return a promise, and the
      // array keeps the result valid JSON when it is undefined: [undefined] is written as [null].
      body = "return [await (" + details["func"].get<std::string>() + ")(..." +
             dumpJson(arguments.is_array() ? arguments : Json::array()) + ")];";
    } else if (details.value("files", Json()).is_array()) {
      // Files run as scripts of their own; the last one's completion value is the result.
      std::string source;
      for (const Json& file : details["files"]) {
        Result<std::string> text =
            file.is_string() ? readExtensionFile(loaded.package.folder, file.get<std::string>())
                             : Result<std::string>(Error("A file name must be a text."));
        if (!text) {
          fail(*call, text.error().message());
          return;
        }
        source = text.value();
      }
      // dumpJson turns the source into a string literal, and calling eval indirectly runs it in
      // the global scope, not inside the function that WebKit wraps around this body.
      body = "return [(0, eval)(" + dumpJson(source) + ")];";
    } else {
      fail(*call, "executeScript needs a function or files.");
      return;
    }
  } else {
    fail(*call, "Not supported here: chrome." + call->api);
    return;
  }
  // A null world name selects the page's own world. The callback captures nothing and reaches the
  // call only through the heap-allocated CallPtr passed as its data, which keeps the call alive
  // until the script has finished.
  webkit_web_view_call_async_javascript_function(
      view->view, body.c_str(), -1, nullptr, world.empty() ? nullptr : world.c_str(), nullptr,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes over that CallPtr, so it is freed on every way out of the callback.
        std::unique_ptr<CallPtr> pending(static_cast<CallPtr*>(data));
        Call& ran = **pending;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          fail(ran, error ? error->message : "The script failed.");
          g_clear_error(&error);
          return;
        }
        const bool css = ran.api == "scripting.insertCSS";
        GCharPtr json(jsc_value_to_json(value, 0));
        g_object_unref(value);
        Result<Json> parsed = parseJson(json ? json.get() : "null");
        if (css) {
          answer(ran, Json::value_t::discarded);
          return;
        }
        Json results = Json::array();
        // Unwraps the one-element array made above; anything else, including a result that does
        // not parse, is reported as null.
        const Json resultValue = parsed && parsed.value().is_array() && !parsed.value().empty()
                                     ? parsed.value()[0]
                                     : Json();
        results.push_back(Json{{"frameId", 0}, {"result", resultValue}});
        answer(ran, results);
      },
      new CallPtr(call));
}

}  // namespace pembrel::browser::gtk::extensions
