/*
 * Receives the calls that extension scripts make on their `chrome` object, and carries messages
 * and events back into the pages. messageReceived works out which extension is calling, parses the
 * JSON text and hands a shared Call to dispatch, which picks a handler by the API name. A handler
 * may finish long after the signal has returned, so the Call keeps the reply open until answer or
 * fail closes it. In the other direction everything goes through deliver, which runs a hook in one
 * view and reports its text asynchronously. Code that waits there looks the runtime, extension or
 * view up again before using it.
 */
#include <algorithm>
#include <array>

#include "base/strings.h"
#include "browser/gtk/extensions/chrome_api_script.h"
#include "browser/gtk/extensions/extension_files.h"
#include "browser/gtk/extensions/extension_runtime.h"

// The calls of the extensions' `chrome` objects, and the way back into their worlds.
namespace pembrel::browser::gtk::extensions {

namespace {

// A call larger than this is refused rather than parsed.
constexpr std::size_t kMaxCallBytes = 64u << 20;
constexpr std::string_view kExtensionOrigin = "chrome-extension://";

// The shape of an extension ID is exactly 32 letters from a to p:
// "abcdefghijklmnopabcdefghijklmnop" passes, while an upper-case letter, a digit or a 31st-letter
// ending fails. Whether such an extension is loaded is for the caller to find out.
bool isExtensionID(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

// The extension whose page is at `address`, or empty.
std::string extensionOfAddress(std::string_view address) {
  if (!address.starts_with(kExtensionOrigin)) {
    return {};
  }
  std::string_view rest = address.substr(kExtensionOrigin.size());
  rest = rest.substr(0, rest.find('/'));
  return isExtensionID(rest) ? std::string(rest) : std::string();
}

// The events the extensions' pages say they listen to (chrome_api_script.cc).
constexpr std::array<std::string_view, 4> kListenedEvents = {"tabs.onUpdated", "tabs.onActivated",
                                                             "tabs.onRemoved", "tabs.onCreated"};

// Anything but an integer becomes 0, the number that views without a tab carry in this code, so a
// string such as "7" names no tab.
int tabIDArgument(const Json& value) {
  return value.is_number_integer() ? value.get<int>() : 0;
}

}  // namespace

// Each path returns TRUE, which tells WebKit that the message is handled here. The answer itself
// goes through the referenced reply, now or later, so a refusal also has to go through fail: a
// bare return would leave the script's promise to the release of the reply.
gboolean ExtensionRuntime::messageReceived(WebKitUserContentManager*, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer data) {
  const auto& binding = *static_cast<const Binding*>(data);
  auto call = std::make_shared<Call>();
  call->reply.reset(webkit_script_message_reply_ref(reply));
  // The context is borrowed from the message, so it takes its own reference: answer creates the
  // reply string in it, possibly after the message is gone.
  call->context.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));
  // The binding holds a weak pointer to a cell with the runtime's address. An expired cell and a
  // cell holding null both mean that the runtime is gone, and both end in the refusal below.
  const auto alive = binding.runtime.lock();
  ExtensionRuntime* runtime = alive ? *alive : nullptr;
  View* view = runtime
                   ? runtime->senderOf(binding.manager, binding.contentScript, binding.extension)
                   : nullptr;
  if (view == nullptr) {
    // The pages' handler answers only the extension's own pages: the address of the document
    // a view committed to says which extension that is, never the message.
    fail(*call, binding.contentScript ? "The extension is not available here."
                                      : "This page cannot use extension APIs.");
    return TRUE;
  }
  // A content script's extension is the one its handler was bound to; a page's extension comes
  // from its committed address. The pageOwner result is dereferenced here, so senderOf must give
  // back a view for a page call only when pageOwner finds an extension for it.
  call->from = view;
  call->contentScript = binding.contentScript;
  call->extension =
      binding.contentScript ? binding.extension : runtime->pageOwner(*view)->package.id;
  // The contains test must stay before at, which throws for an unknown id. dispatch and the
  // handlers behind it call at on the same id and rely on this check.
  if (!runtime->extensions_.contains(call->extension) ||
      !runtime->wanted(*view, *runtime->extensions_.at(call->extension))) {
    fail(*call, "The extension is not available here.");
    return TRUE;
  }
  GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
  // strlen counts the bytes of the UTF-8 text, so a call of exactly 67,108,864 bytes still passes.
  // Testing the size before parseJson keeps a huge call from being expanded into a tree of values.
  if (!text || std::strlen(text.get()) > kMaxCallBytes) {
    fail(*call, "The extension call is not valid.");
    return TRUE;
  }
  Result<Json> parsed = parseJson(text.get());
  // is_object comes first because value with a default throws on anything but an object. A missing
  // key yields null, which fails the type test, so {"api":"tabs.query"} without "args" is refused.
  if (!parsed || !parsed.value().is_object() || !parsed.value().value("api", Json()).is_string() ||
      !parsed.value().value("args", Json()).is_array()) {
    fail(*call, "The extension call is not valid.");
    return TRUE;
  }
  call->api = parsed.value()["api"].get<std::string>();
  call->args = std::move(parsed.value()["args"]);
  runtime->dispatch(call);
  return TRUE;
}

// Gives null both when the committed address belongs to no loaded extension and when the extension
// is not wanted in this view. The pointer belongs to extensions_ and must not be kept across an
// asynchronous step.
ExtensionRuntime::Loaded* ExtensionRuntime::pageOwner(const View& view) {
  const std::string id = extensionOfAddress(view.committed);
  const auto found = extensions_.find(id);
  if (found == extensions_.end() || !wanted(view, *found->second)) {
    return nullptr;
  }
  return found->second.get();
}

// Closes the call with a JSON text. The number 5 travels as {"value":5} and null as
// {"value":null}, while a discarded value, used for calls without a result, travels as {} with no
// "value" key.
void ExtensionRuntime::answer(Call& call, const Json& value) {
  if (!call.reply) {
    return;
  }
  const std::string text = value.is_discarded() ? "{}" : dumpJson(Json{{"value", value}});
  JSCValue* reply = jsc_value_new_string(call.context.get(), text.c_str());
  webkit_script_message_reply_return_value(call.reply.get(), reply);
  g_object_unref(reply);
  // Dropping the reply marks the call as finished: a later answer or fail sees it empty and does
  // nothing, so the first outcome wins.
  call.reply.reset();
}

void ExtensionRuntime::fail(Call& call, const std::string& message) {
  if (!call.reply) {
    return;
  }
  webkit_script_message_reply_return_error_message(call.reply.get(), message.c_str());
  call.reply.reset();
}

// Precondition: the call's extension is loaded, as messageReceived has checked. The order of the
// tests matters where names share a prefix: "tabs.connect" and "tabs.sendMessage" have to be
// matched before the general "tabs." branch, or tabsCall would get them.
void ExtensionRuntime::dispatch(const CallPtr& call) {
  Loaded& loaded = *extensions_.at(call->extension);
  const std::string& api = call->api;
  const Json& args = call->args;
  if (api == "runtime.sendMessage") {
    sendMessage(call);
  } else if (api == "runtime.openOptionsPage") {
    const std::string& page = loaded.package.optionsPage;
    if (page.empty()) {
      fail(*call, "This extension has no options page.");
    } else if (Status opened =
                   openTab("chrome-extension://" + loaded.package.id + "/" + page, call->from);
               !opened) {
      fail(*call, opened.error().message());
    } else {
      answer(*call, Json::value_t::discarded);
    }
  } else if (api == "runtime.reportUnsupported") {
    const Json& name = args.empty() ? Json() : args[0];
    if (name.is_string() && name.get<std::string>().starts_with("chrome.") &&
        name.get<std::string>().size() <= 100 &&
        std::all_of(name.get<std::string>().begin(), name.get<std::string>().end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_';
        })) {
      loaded.reported.insert(name.get<std::string>());
    }
    answer(*call, Json::value_t::discarded);
  } else if (api == "runtime.listen") {
    const Json& name = args.empty() ? Json() : args[0];
    // Content scripts hear no tab events: only the extension's pages are sent them.
    if (!call->contentScript && name.is_string() &&
        std::find(kListenedEvents.begin(), kListenedEvents.end(), name.get<std::string>()) !=
            kListenedEvents.end()) {
      // Recorded per view and per extension, which is what listens reads when an event is sent.
      // Names outside kListenedEvents are ignored, yet the call is still answered as done.
      call->from->listening[call->extension].insert(name.get<std::string>());
    }
    answer(*call, Json::value_t::discarded);
  } else if (api == "i18n.getAcceptLanguages") {
    // The locale is stored with an underscore while language tags use a hyphen, so "en_US" is
    // answered as ["en-US"].
    answer(*call, Json::array({replaceAll(loaded.package.uiLocale, "_", "-")}));
  } else if (api.starts_with("storage.")) {
    storageCall(call);
  } else if (api.starts_with("runtime.port") || api == "runtime.connect" || api == "tabs.connect") {
    portCall(call);
  } else if (api == "tabs.sendMessage") {
    sendToTab(call);
  } else if (api.starts_with("tabs.")) {
    tabsCall(call);
  } else if (api.starts_with("scripting.")) {
    scriptingCall(call);
  } else {
    fail(*call, "Not supported here: chrome." + api);
  }
}

// Calls the page's delivery hook with `kind` and the data as JSON text, then passes its string
// result to `done`. An empty world name selects the page's main world, where the extension's own
// pages run; content scripts need the name from contentWorldName. A world without the hook yields
// null, which `done` sees as the text "null", so a missing listener is not an error.
void ExtensionRuntime::deliver(WebKitWebView* view, const std::string& world,
                               const std::string& kind, const Json& data,
                               std::function<void(Result<std::string>)> done) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "kind", g_variant_new_string(kind.c_str()));
  // g_variant_new_string copies the text, so the temporary from dumpJson may end with this
  // statement.
  g_variant_builder_add(&arguments, "{sv}", "data", g_variant_new_string(dumpJson(data).c_str()));
  static constexpr char kBody[] =
      "const deliver = globalThis.__pembrelDeliver;"
      "return deliver ? await deliver(kind, data) : null;";
  webkit_web_view_call_async_javascript_function(
      view, kBody, -1, g_variant_builder_end(&arguments), world.empty() ? nullptr : world.c_str(),
      nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer pending) {
        // The callback travels through the C interface as a raw pointer, and this takes it back
        // into ownership, so it runs once and is freed on both the error path and the normal one.
        std::unique_ptr<std::function<void(Result<std::string>)>> callback(
            static_cast<std::function<void(Result<std::string>)>*>(pending));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          const std::string message = error ? error->message : "The script did not answer.";
          g_clear_error(&error);
          (*callback)(Error(message));
          return;
        }
        // A hook result that is not a string is reported as "null" too, so callers have a single
        // text to test for "nobody answered".
        std::string text = "null";
        if (jsc_value_is_string(value)) {
          GCharPtr string(jsc_value_to_string(value));
          text = string.get();
        }
        g_object_unref(value);
        (*callback)(text);
      },
      new std::function<void(Result<std::string>)>(std::move(done)));
}

// Uses find rather than the index operator, so asking about an extension leaves no empty entry
// behind in the view.
bool ExtensionRuntime::listens(const View& view, const std::string& id, const std::string& kind) {
  const auto found = view.listening.find(id);
  return found != view.listening.end() && found->second.contains(kind);
}

// Answers whether sending an event could be of use. A background page that is deferred or still
// starting counts as a possible listener, since its scripts have not had the chance to register;
// after that, some view must have registered the event.
bool ExtensionRuntime::mayHear(const Loaded& loaded, const std::string& kind) const {
  if (loaded.backgroundDeferred || (loaded.background && loaded.backgroundStarting)) {
    return true;
  }
  return std::any_of(views_.begin(), views_.end(), [&](const std::unique_ptr<View>& view) {
    return listens(*view, loaded.package.id, kind);
  });
}

// Sends to the background page once it is ready, and to the other open pages of the extension at
// once, so the pages may hear an event before the background does. With `onlyListeners`, each
// target must have registered `kind` through runtime.listen.
void ExtensionRuntime::deliverToPages(const Loaded& loaded, const std::string& kind,
                                      const Json& data, bool onlyListeners) {
  const std::string& id = loaded.package.id;
  if (loaded.background || loaded.backgroundDeferred) {
    // Events wait for a background page still loading or not started yet, as messages do: its
    // listeners come with it.
    std::weak_ptr<ExtensionRuntime*> alive = alive_;
    // Whether it listens is known once it has run its scripts.
    whenBackgroundReady(id, [this, alive, id, kind, data, onlyListeners] {
      const auto runtime = alive.lock();
      if (!runtime || *runtime == nullptr) {
        return;
      }
      const auto found = extensions_.find(id);
      WebKitWebView* background =
          found != extensions_.end() ? found->second->background.get() : nullptr;
      const View* view = background != nullptr ? viewOf(background) : nullptr;
      if (view != nullptr && (!onlyListeners || listens(*view, id, kind))) {
        deliver(background, {}, kind, data, [](Result<std::string>) {});
      }
    });
  }
  for (const std::unique_ptr<View>& view : views_) {
    // The empty backgroundOf test keeps background views out of this loop; the branch above serves
    // them, and without the test they would hear the event twice.
    if (view->backgroundOf.empty() && view->installed.contains(id) &&
        extensionOfAddress(view->committed) == id && (!onlyListeners || listens(*view, id, kind))) {
      deliver(view->view, {}, kind, data, [](Result<std::string>) {});
    }
  }
}

// Reaches both kinds of context: the pages in their main world, then the content scripts in the
// extension's named world.
void ExtensionRuntime::deliverToAll(const Loaded& loaded, const std::string& kind,
                                    const Json& data) {
  deliverToPages(loaded, kind, data);
  // Only documents its content scripts are for: the others have no world of the extension,
  // and need none.
  const std::string world = contentWorldName(loaded.package.id);
  for (const std::unique_ptr<View>& view : views_) {
    if (runsContentScripts(*view, loaded)) {
      deliver(view->view, world, kind, data, [](Result<std::string>) {});
    }
  }
}

// Describes the caller to the receiving listener. The tab and frameId 0, the main frame, are added
// only for a view that is a tab, and the origin only when the address is an extension's: a content
// script in a web page gets an id, url and tab but no origin.
Json ExtensionRuntime::senderObject(const Call& call) {
  const Loaded& loaded = *extensions_.at(call.extension);
  Json sender{{"id", call.extension}};
  const gchar* uri = webkit_web_view_get_uri(call.from->view);
  sender["url"] = uri ? uri : "";
  if (call.from->tabID != 0) {
    sender["tab"] = tabObject(*call.from, loaded);
    sender["frameId"] = 0;
  }
  if (sender["url"].get<std::string>().starts_with(kExtensionOrigin)) {
    sender["origin"] = std::string(kExtensionOrigin) + call.extension;
  }
  return sender;
}

// Offers the message to one view at a time and moves on when the reply comes back. `taken` returns
// true to end the round; if no target does, `none` is told whether one of them replied at all.
// With the replies "null", {} and {"response":5}, the second sets `heard`, the third is taken by
// sendMessage, and `none` is not called.
void ExtensionRuntime::offerToPages(const CallPtr& call, const std::string& kind, const Json& data,
                                    Taker taken, std::function<void(bool heard)> none) {
  // The extension's background and its pages hear it, never the page that sent it.
  struct Round {
    std::vector<WebKitWebView*> targets;
    std::size_t next = 0;
    bool heard = false;
  };
  // The round and the step are shared because each reply arrives in a later callback, after this
  // method has returned.
  auto round = std::make_shared<Round>();
  std::weak_ptr<ExtensionRuntime*> alive = alive_;
  auto step = std::make_shared<std::function<void()>>();
  *step = [this, alive, round, call, kind, data, taken, none, step] {
    const auto runtime = alive.lock();
    if (!runtime || *runtime == nullptr) {
      return;
    }
    // Views that went or no longer run the extension while the message waited are skipped.
    const auto gone = [&](WebKitWebView* target) {
      const View* view = viewOf(target);
      return view == nullptr || !view->installed.contains(call->extension);
    };
    while (round->next < round->targets.size() && gone(round->targets[round->next])) {
      ++round->next;
    }
    if (round->next == round->targets.size()) {
      none(round->heard);
      *step = nullptr;  // ends the cycle of the step holding itself
      return;
    }
    // The index moves on before the delivery, so the step that follows the reply begins with the
    // next view.
    WebKitWebView* target = round->targets[round->next++];
    deliver(target, {}, kind, data, [round, target, taken, step](Result<std::string> reply) {
      if (reply && reply.value() != "null") {
        round->heard = true;
        if (taken(target, reply.value())) {
          *step = nullptr;
          return;
        }
      }
      // The step is run only while it is still set, as clearing it is how a round is ended.
      if (*step) {
        (*step)();
      }
    });
  };
  // A background page still loading has not added its listeners yet: the message waits for it
  // rather than finding no receiver; one not started yet starts now.
  if (Loaded& loaded = *extensions_.at(call->extension); loaded.backgroundDeferred) {
    startBackground(loaded);
  }
  whenBackgroundReady(call->extension, [this, alive, round, call, step] {
    const auto runtime = alive.lock();
    if (!runtime || *runtime == nullptr) {
      *step = nullptr;
      return;
    }
    // The targets are collected only now, when the background is ready, so pages opened during the
    // wait are included. The list holds plain view pointers, which is why the step looks each one
    // up before it is used.
    for (const std::unique_ptr<View>& view : views_) {
      if (view.get() != call->from && view->installed.contains(call->extension) &&
          (view->backgroundOf == call->extension ||
           extensionOfAddress(view->committed) == call->extension)) {
        round->targets.push_back(view->view);
      }
    }
    (*step)();
  });
}

void ExtensionRuntime::sendMessage(const CallPtr& call) {
  // The first answer is the reply.
  const Json data{{"message", call->args.empty() ? Json() : call->args[0]},
                  {"sender", senderObject(*call)}};
  offerToPages(
      call, "message", data,
      [call](WebKitWebView*, const std::string& reply) {
        Result<Json> parsed = parseJson(reply);
        // The test is for the key, not its value, so {"response":null} counts as an answer and
        // ends the round with null.
        if (parsed && parsed.value().contains("response")) {
          answer(*call, parsed.value()["response"]);
          return true;
        }
        return false;
      },
      [call](bool heard) {
        // Someone listened but gave no response: the call succeeds without a value. Only when no
        // page replied does the sender get the missing-receiver error.
        if (heard) {
          answer(*call, Json::value_t::discarded);
        } else {
          fail(*call, kNoReceiver);
        }
      });
}

// Sends to the content scripts of a single tab, so there is no round as in offerToPages. A tab
// that is unknown, or whose document the content scripts are not for, fails at once, since it has
// no receiver.
void ExtensionRuntime::sendToTab(const CallPtr& call) {
  const Loaded& loaded = *extensions_.at(call->extension);
  View* target = viewOfTab(call->args.empty() ? 0 : tabIDArgument(call->args[0]));
  if (target == nullptr || !runsContentScripts(*target, loaded)) {
    fail(*call, kNoReceiver);
    return;
  }
  Json sender{{"id", call->extension}};
  const gchar* uri = webkit_web_view_get_uri(call->from->view);
  sender["url"] = uri ? uri : "";
  sender["origin"] = std::string(kExtensionOrigin) + call->extension;
  const Json data{{"message", call->args.size() > 1 ? call->args[1] : Json()}, {"sender", sender}};
  deliver(target->view, contentWorldName(call->extension), "message", data,
          [call](Result<std::string> reply) {
            // A failed script call and a world without a listener look the same to the sender. A
            // reply without "response" is different: the message was heard, so the call succeeds
            // with no value.
            if (!reply || reply.value() == "null") {
              fail(*call, kNoReceiver);
              return;
            }
            Result<Json> parsed = parseJson(reply.value());
            if (parsed && parsed.value().contains("response")) {
              answer(*call, parsed.value()["response"]);
            } else {
              answer(*call, Json::value_t::discarded);
            }
          });
}

// Runs one storage operation and, if items changed, tells the extension's contexts. Reads answer
// with their result; writes answer without a value, and the result of the area then serves as the
// list of changes for the event.
void ExtensionRuntime::storageCall(const CallPtr& call) {
  Loaded& loaded = *extensions_.at(call->extension);
  if (!loaded.package.permissions.contains("storage")) {
    fail(*call, "The extension lacks the \"storage\" permission.");
    return;
  }
  // "storage.<operation>" is storage.local, "storage.session.<operation>" the session's.
  const bool session = call->api.starts_with("storage.session.");
  // The longer prefix is cut for the session area: "storage.session.get" and "storage.get" both
  // leave "get", and `session` alone tells the areas apart.
  const std::string operation = call->api.substr(
      session ? std::string_view("storage.session.").size() : std::string_view("storage.").size());
  // Content scripts are kept out of the session area until a page of the extension opens it with
  // setAccessLevel. That operation is itself refused to content scripts further down, so they
  // cannot open it for themselves.
  if (session && call->contentScript && !loaded.sessionForContentScripts) {
    fail(*call, "Access to storage is not allowed from this context.");
    return;
  }
  ExtensionStorage& area = session ? session_ : storage_;
  const std::string& id = call->extension;
  const Json keys = call->args.empty() ? Json() : call->args[0];
  // unlimitedStorage lifts the quota of the stored items only, as in Chrome.
  const bool unlimited = !session && loaded.package.permissions.contains("unlimitedStorage");
  Result<Json> result = Json();
  bool changes = false;
  if (operation == "get") {
    result = area.get(id, keys);
  } else if (operation == "getBytesInUse") {
    Result<std::uint64_t> bytes = area.bytesInUse(id, keys);
    result = bytes ? Result<Json>(Json(bytes.value())) : Result<Json>(bytes.error());
  } else if (operation == "set") {
    result = area.set(id, keys, unlimited);
    changes = true;
  } else if (operation == "remove") {
    result = area.remove(id, keys);
    changes = true;
  } else if (operation == "clear") {
    result = area.clear(id);
    changes = true;
  } else if (session && operation == "setAccessLevel" && !call->contentScript) {
    // A missing or malformed argument becomes null here, which matches neither level and is
    // refused.
    const Json level = keys.is_object() ? keys.value("accessLevel", Json()) : Json();
    if (level != "TRUSTED_CONTEXTS" && level != "TRUSTED_AND_UNTRUSTED_CONTEXTS") {
      fail(*call, "The access level must be TRUSTED_CONTEXTS or TRUSTED_AND_UNTRUSTED_CONTEXTS.");
      return;
    }
    // The level belongs to the loaded extension, so it holds for all its content scripts from the
    // next call on. `changes` stays false, and no storage event follows.
    loaded.sessionForContentScripts = level == "TRUSTED_AND_UNTRUSTED_CONTEXTS";
  } else {
    fail(*call, "Not supported here: chrome." + call->api);
    return;
  }
  if (!result) {
    fail(*call, result.error().message());
    return;
  }
  if (!changes) {
    answer(*call, result.value());
    return;
  }
  answer(*call, Json::value_t::discarded);
  // A write that altered nothing has an empty change list, and listeners are not told of it.
  if (result.value().empty()) {
    return;
  }
  const Json event{{"changes", result.value()}, {"area", session ? "session" : "local"}};
  // The event carries the changed values, so it has to follow the same access rule as the reads:
  // while the session area is closed to content scripts, only the pages hear of its changes.
  if (session && !loaded.sessionForContentScripts) {
    deliverToPages(loaded, "storage", event);
  } else {
    deliverToAll(loaded, "storage", event);
  }
}

}  // namespace pembrel::browser::gtk::extensions
