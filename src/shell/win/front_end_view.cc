/*
 * Hosts the front end in a WebView2 inside the parent window, serving its files from the asset
 * server and exchanging text messages with its page. create() embeds the engine and then
 * configure() sets it up and subscribes to four events, so load() works only after both have
 * succeeded. Requests are answered from `setup_.assets`; incoming messages go to `page_`, whose
 * replies return through deliver(). Addresses outside the front end's origin are kept out by the
 * same origin test in the request, message and navigation handlers. close() ends the channel
 * before the engine, and later calls find the view not ready.
 */
#include "shell/win/front_end_view.h"

#include <objidl.h>
#include <shlwapi.h>

#include "base/try.h"
#include "base/utf8_path.h"
#include "base/wide_text.h"
#include "browser/webview2/edge/com_ref.h"
#include "browser/webview2/edge/interfaces.h"
#include "browser/webview2/edge/raw_com.h"
#include "shell/log.h"

namespace pembrel::shell::win {

namespace {

using webview2::ComRef;
using webview2::RawCOM;
using webview2::Word;

// Interface ids of the event handlers. configure() pairs each with its event's slot, and the two
// must stay matched, as the engine asks a handler for exactly that interface.
constexpr const char* kWebResourceRequestedHandler = "{AB00B74C-15F1-4646-80E8-E76341D25D71}";
constexpr const char* kWebMessageReceivedHandler = "{57213F19-00E6-49FA-8E07-898EA01ECBD2}";
constexpr const char* kNavigationStartingHandler = "{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}";
constexpr const char* kNewWindowRequestedHandler = "{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}";

// ICoreWebView2
constexpr int kNavigate = 5;
// Method positions within the COM interface named above each group. They are called by number,
// without a compiler check, so a wrong value would run another method with these arguments.
constexpr int kNavigationStarting = 7;
constexpr int kPostWebMessageAsString = 33;
constexpr int kWebMessageReceived = 34;
constexpr int kNewWindowRequested = 44;
constexpr int kWebResourceRequested = 55;
constexpr int kAddWebResourceRequestedFilter = 57;
constexpr Word kResourceContextAll = 0;
// ICoreWebView2Environment
constexpr int kCreateWebResourceResponse = 4;
// ICoreWebView2WebResourceRequestedEventArgs, and its request
constexpr int kRequest = 3;
constexpr int kPutResponse = 5;
// Equal numbers do not clash: kRequest applies to the event's arguments, kRequestUri to the
// request object obtained from them.
constexpr int kRequestUri = 3;
constexpr int kRequestMethod = 5;
// ICoreWebView2WebMessageReceivedEventArgs
constexpr int kMessageSource = 3;
constexpr int kTryGetWebMessageAsString = 5;
// ICoreWebView2NavigationStartingEventArgs
constexpr int kNavigationUri = 3;
constexpr int kPutCancel = 8;
// ICoreWebView2NewWindowRequestedEventArgs
constexpr int kPutHandled = 6;

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    // Other statuses go out with an empty phrase; the result is never null, so it can always be
    // converted to text.
    default:
      return "";
  }
}

bool fromFrontEnd(std::string_view address) {
  return pathInOrigin(kFrontEndOrigin, address).has_value();
}

// An object the engine handed over with a reference of its own.
class Owned {
 public:
  // Takes over the existing reference without adding one. Copying is deleted because two owners
  // would release it twice.
  explicit Owned(RawCOM object) : object_(object) {}
  ~Owned() {
    if (object_) {
      object_.Release();
    }
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  const RawCOM& operator*() const { return object_; }
  const RawCOM* operator->() const { return &object_; }

 private:
  RawCOM object_;
};

}  // namespace

// The channel gets the caller's owner callbacks with `deliver` replaced, so its outgoing messages
// reach this view. The lambda keeps `this`, so the object must stay at one address, which create()
// ensures by building it on the heap.
FrontEndView::FrontEndView(Setup setup)
    : setup_(std::move(setup)), chromium_(webview2::Chromium::NewChromium()), page_([this] {
        PageChannel::Owner owner = setup_.channel;
        owner.deliver = [this](const std::string& message) { deliver(message); };
        return owner;
      }()) {}

FrontEndView::~FrontEndView() {
  close();
}

Result<std::unique_ptr<FrontEndView>> FrontEndView::create(Setup setup) {
  std::unique_ptr<FrontEndView> view(new FrontEndView(std::move(setup)));
  if (Status started = view->start(); !started) {
    return started.error();
  }
  return view;
}

Status FrontEndView::start() {
  // The data folder and the error callback are set before embedding, which starts the engine with
  // them. An empty folder is passed on as an empty path.
  chromium_->DataPath = setup_.dataFolder.empty() ? std::string() : utf8Of(setup_.dataFolder);
  chromium_->SetErrorCallback(
      [](const Error& error) { logWarning("The front end's view: " + error.message()); });
  PEMBREL_TRY(chromium_->EmbedWithError(setup_.parent));
  // Configuring needs the live web view, so it follows embedding; if it fails, the half-prepared
  // engine is closed at once.
  if (Status configured = configure(); !configured) {
    chromium_->Close();
    return configured;
  }
  return {};
}

Status FrontEndView::configure() {
  auto* webview = static_cast<webview2::ICoreWebView2*>(chromium_->WebView().get());
  ComRef<webview2::ICoreWebView2Settings> settings;
  PEMBREL_TRY(webview->get_Settings(settings.put()));
  // Without web messages the page could not reach receiveMessage().
  PEMBREL_TRY(settings->put_IsWebMessageEnabled(true));
  PEMBREL_TRY(settings->put_AreHostObjectsAllowed(false));
  PEMBREL_TRY(settings->put_IsStatusBarEnabled(false));
  PEMBREL_TRY(settings->put_AreDefaultContextMenusEnabled(setup_.contextMenu));
  PEMBREL_TRY(settings->put_AreDevToolsEnabled(setup_.devTools));

  const RawCOM view = chromium_->WebView();
  const std::pair<int, std::pair<const char*, void (FrontEndView::*)(void*)>> handlers[] = {
      {kWebResourceRequested, {kWebResourceRequestedHandler, &FrontEndView::answerRequest}},
      {kWebMessageReceived, {kWebMessageReceivedHandler, &FrontEndView::receiveMessage}},
      {kNavigationStarting, {kNavigationStartingHandler, &FrontEndView::guardNavigation}},
      {kNewWindowRequested, {kNewWindowRequestedHandler, &FrontEndView::refuseNewWindow}},
  };
  for (const auto& [slot, handler] : handlers) {
    const auto method = handler.second;
    // The handler drops events that come before the engine is ready, after it has closed, or
    // without arguments, so the methods below may rely on a non-null `args`. The first failed
    // subscription ends the configuration.
    Result<std::int64_t> token =
        view.Observe(slot, handler.first, [this, method](Word, void* args) {
          if (chromium_ && chromium_->Inited() && args != nullptr) {
            (this->*method)(args);
          }
        });
    if (!token) {
      return token.error();
    }
  }
  PEMBREL_ASSIGN_OR_RETURN(const std::wstring filter, toWide(std::string(kFrontEndOrigin) + "/*"));
  return view.Call(kAddWebResourceRequestedFilter,
                   {reinterpret_cast<Word>(filter.c_str()), kResourceContextAll});
}

Status FrontEndView::load(const std::string& path) {
  if (!chromium_ || !chromium_->Inited()) {
    return Error("The front end's view is not ready.");
  }
  // The old document's channel state is dropped before the new one starts loading.
  page_.reset();
  PEMBREL_ASSIGN_OR_RETURN(const std::wstring address,
                           toWide(addressInOrigin(kFrontEndOrigin, path)));
  return chromium_->WebView().Call(kNavigate, {reinterpret_cast<Word>(address.c_str())});
}

// `area` is in the parent's client coordinates. A call made before the engine is ready is ignored,
// not remembered, so the caller has to place the view again.
void FrontEndView::place(const RECT& area) {
  if (chromium_ && chromium_->Inited()) {
    if (Status placed = chromium_->Controller()->put_Bounds(area); !placed) {
      logWarning("The front end's view could not be resized: " + placed.error().message());
    }
  }
}

void FrontEndView::focus() {
  if (chromium_) {
    chromium_->Focus();
  }
}

void FrontEndView::parentMoved() {
  if (chromium_) {
    (void)chromium_->NotifyParentWindowPositionChanged();
  }
}

// The destructor calls this as well, so it can run twice. The channel is detached first, while the
// engine it delivers through still exists.
void FrontEndView::close() {
  page_.detach();
  if (chromium_) {
    chromium_->Close();
  }
}

// Returning without setting a response leaves the request to the engine's normal handling, which
// is what happens on every early exit here.
void FrontEndView::answerRequest(void* args) {
  const RawCOM event(args);
  Result<RawCOM> request = event.Object(kRequest);
  if (!request || !request.value()) {
    return;
  }
  const Owned asked(request.value());
  Result<std::string> uri = asked->String(kRequestUri);
  Result<std::string> method = asked->String(kRequestMethod);
  if (!uri || !method) {
    return;
  }
  const std::optional<std::string> path = pathInOrigin(kFrontEndOrigin, uri.value());
  if (!path) {
    return;  // not the front end's: the engine goes on as it would
  }
  const AssetResponse response = setup_.assets->answer(AssetRequest{method.value(), *path});

  // Header lines are separated by CRLF with none at the end. For a page of type "text/html" the
  // text starts "Content-Type: text/html", then the policy, then the cache rule; without a type,
  // the first line is left out.
  std::string headers = "Content-Security-Policy: " + std::string(kFrontEndContentPolicy) +
                        "\r\nCache-Control: no-cache";
  if (!response.contentType.empty()) {
    headers = "Content-Type: " + response.contentType + "\r\n" + headers;
  }
  // The stream holds its own copy of the bytes, so it does not depend on `response`, which ends
  // with this method.
  ComRef<IStream> body(::SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                           static_cast<UINT>(response.body.size())));
  Result<std::wstring> wideHeaders = toWide(headers);
  Result<std::wstring> reason = toWide(reasonPhrase(response.status));
  if (!body || !wideHeaders || !reason || chromium_->Environment() == nullptr) {
    logWarning("Could not answer the front end's request for " + *path + ".");
    return;
  }
  // The new response comes back through this pointer, whose address is the call's last argument.
  void* made = nullptr;
  const Status created =
      RawCOM(chromium_->Environment())
          .Call(
              kCreateWebResourceResponse,
              {reinterpret_cast<Word>(body.get()), static_cast<Word>(response.status),
               reinterpret_cast<Word>(reason.value().c_str()),
               reinterpret_cast<Word>(wideHeaders.value().c_str()), reinterpret_cast<Word>(&made)});
  if (!created || made == nullptr) {
    logWarning("Could not answer the front end's request for " + *path + ".");
    return;
  }
  // Releases this method's reference on return, after the event has been given the response.
  const Owned answer{RawCOM(made)};
  if (Status put = event.Call(kPutResponse, {reinterpret_cast<Word>(made)}); !put) {
    logWarning("Could not answer the front end's request for " + *path + ": " +
               put.error().message());
  }
}

void FrontEndView::receiveMessage(void* args) {
  const RawCOM event(args);
  // Only the front end's own documents may call (they allow no frames).
  Result<std::string> source = event.String(kMessageSource);
  // An unreadable source is refused just like a foreign one.
  if (!source || !fromFrontEnd(source.value())) {
    logWarning("Refused a message from a page that is not the front end.");
    return;
  }
  // Fails when the page posted something other than a string, such as an object.
  Result<std::string> text = event.String(kTryGetWebMessageAsString);
  if (!text) {
    logWarning("Refused a front-end message that is not text.");
    return;
  }
  if (Status received = page_.receive(text.value()); !received) {
    logWarning("Refused a front-end message: " + received.error().message());
  }
}

void FrontEndView::guardNavigation(void* args) {
  // The front end's view shows the front end and nothing else.
  const RawCOM event(args);
  Result<std::string> uri = event.String(kNavigationUri);
  // Cancels when the address cannot be read, so an unknown target never loads.
  if (!uri || !fromFrontEnd(uri.value())) {
    (void)event.Call(kPutCancel, {Word{1}});
    return;
  }
  // An accepted navigation replaces the document, also when the page itself starts it, as on a
  // reload, which does not pass through load().
  page_.reset();
}

// Marking the event handled without supplying a window keeps the engine from opening one of its
// own.
void FrontEndView::refuseNewWindow(void* args) {
  (void)RawCOM(args).Call(kPutHandled, {Word{1}});
}

void FrontEndView::deliver(const std::string& message) {
  // The channel may still send while the view is starting or closed; such messages are dropped,
  // not queued.
  if (!chromium_ || !chromium_->Inited()) {
    return;
  }
  Result<std::wstring> wide = toWide(message);
  if (!wide) {
    logWarning("A message to the front end could not be sent: " + wide.error().message());
    return;
  }
  (void)chromium_->WebView().Call(kPostWebMessageAsString,
                                  {reinterpret_cast<Word>(wide.value().c_str())});
}

}  // namespace pembrel::shell::win
