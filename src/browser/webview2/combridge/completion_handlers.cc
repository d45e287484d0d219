/*
 * Builds the COM callbacks that WebView2 calls when an asynchronous request ends, each wrapping a
 * C++ callback. A factory first makes sure both interfaces are registered, then puts a Completion
 * behind a bridge object. When native code calls Invoke, the bridge entry finds that Completion
 * from the interface pointer, and the callback's HRESULT goes back to the native caller.
 */
#include "browser/webview2/combridge/completion_handlers.h"

#include <mutex>

namespace pembrel::webview2 {

namespace {

class ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public combridge::IUnknownImpl {
 public:
  static constexpr std::string_view kInterfaceName =
      "ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler";
  virtual HRESULT Invoke(HRESULT code, void* result) = 0;
};

class ICoreWebView2CallDevToolsProtocolMethodCompletedHandler : public combridge::IUnknownImpl {
 public:
  static constexpr std::string_view kInterfaceName =
      "ICoreWebView2CallDevToolsProtocolMethodCompletedHandler";
  virtual HRESULT Invoke(HRESULT code, void* result) = 0;
};

// One template serves both interfaces because their Invoke signatures are the same; an interface
// with other arguments needs its own class.
template <typename Interface>
class Completion final : public Interface {
 public:
  explicit Completion(CompletionCallback callback) : callback_(std::move(callback)) {}
  HRESULT Invoke(HRESULT code, void* result) override { return callback_(code, result); }

 private:
  CompletionCallback callback_;
};

}  // namespace

void registerCompletionHandlerInterfaces() {
  static std::once_flag once;
  std::call_once(once, [] {
    using Environment = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
    using DevTools = ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
    // The list starts at slot 3, after the three IUnknown methods, so the position of an entry
    // decides which native call reaches it.
    combridge::RegisterVTable<Environment, combridge::IUnknownImpl>(
        "{4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d}",
        {combridge::method<Environment, &Environment::Invoke>()});
    combridge::RegisterVTable<DevTools, combridge::IUnknownImpl>(
        "{5c4889f0-5ef6-4c5a-952c-d8f1b92d0574}",
        {combridge::method<DevTools, &DevTools::Invoke>()});
  });
}

std::unique_ptr<combridge::ComObject> newEnvironmentCompletedHandler(CompletionCallback callback) {
  registerCompletionHandlerInterfaces();
  using Interface = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
  return combridge::New<Interface>(std::make_shared<Completion<Interface>>(std::move(callback)));
}

std::unique_ptr<combridge::ComObject> newDevToolsCompletedHandler(CompletionCallback callback) {
  registerCompletionHandlerInterfaces();
  using Interface = ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
  return combridge::New<Interface>(std::make_shared<Completion<Interface>>(std::move(callback)));
}

}  // namespace pembrel::webview2
