/*
 * Builds the COM object from which the WebView2 runtime reads the settings of a new environment,
 * and the closures that fill those settings. Each With... function returns an EnvironmentOption
 * that writes one field of an EnvironmentOptions record. The finished record is moved into an
 * OptionsObject, whose getters answer from it and hand out texts as fresh task-memory copies. The
 * combridge layer has to know the three interfaces before the object is wrapped, so
 * newEnvironmentOptionsObject registers them first.
 */
#include "browser/webview2/loader/environment_options.h"

#include <objbase.h>

#include <cstring>
#include <mutex>

#include "base/wide_text.h"
#include "browser/webview2/combridge/completion_handlers.h"
#include "browser/webview2/loader/version.h"

namespace pembrel::webview2 {

namespace {

using combridge::IUnknownImpl;

// A COM caller picks a method by its slot, so the declaration order here is part of the interface.
// The method list given to RegisterVTable in registerLoaderInterfaces repeats this order; change
// both together or not at all.
class ICoreWebView2EnvironmentOptions : public IUnknownImpl {
 public:
  static constexpr std::string_view kInterfaceName = "ICoreWebView2EnvironmentOptions";
  virtual HRESULT get_AdditionalBrowserArguments(wchar_t** value) = 0;
  virtual HRESULT put_AdditionalBrowserArguments(const wchar_t* value) = 0;
  virtual HRESULT get_Language(wchar_t** value) = 0;
  virtual HRESULT put_Language(const wchar_t* value) = 0;
  virtual HRESULT get_TargetCompatibleBrowserVersion(wchar_t** value) = 0;
  virtual HRESULT put_TargetCompatibleBrowserVersion(const wchar_t* value) = 0;
  virtual HRESULT get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) = 0;
  virtual HRESULT put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) = 0;
};

// Derives straight from IUnknownImpl and not from ICoreWebView2EnvironmentOptions, so its own
// slots begin right after the IUnknown ones. The registration below names the same base.
class ICoreWebView2EnvironmentOptions2 : public IUnknownImpl {
 public:
  static constexpr std::string_view kInterfaceName = "ICoreWebView2EnvironmentOptions2";
  virtual HRESULT get_ExclusiveUserDataFolderAccess(BOOL* value) = 0;
  virtual HRESULT put_ExclusiveUserDataFolderAccess(BOOL value) = 0;
};

class ICoreWebView2EnvironmentOptions6 : public IUnknownImpl {
 public:
  static constexpr std::string_view kInterfaceName = "ICoreWebView2EnvironmentOptions6";
  virtual HRESULT get_AreBrowserExtensionsEnabled(BOOL* value) = 0;
  virtual HRESULT put_AreBrowserExtensionsEnabled(BOOL value) = 0;
};

// A new NUL-terminated UTF-16 copy in task memory; the runtime frees it.
wchar_t* taskMemoryCopy(const std::string& text) {
  // The texts come from the program's own options, which were checked for NUL characters.
  const std::wstring wide = toWide(text).ok() ? toWide(text).value() : std::wstring();
  // Counts the terminator: "en-US" needs (5 + 1) * 2 = 12 bytes. A text that toWide rejected is
  // empty by now and gives a block with just the terminator, never a null pointer.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(::CoTaskMemAlloc(bytes));
  if (copy == nullptr) {
    // A null block must not reach the memcpy below.
    combridge::detail::fatal("coTaskMemAlloc failed");
  }
  std::memcpy(copy, wide.c_str(), bytes);
  return copy;
}

// One object implements all three interfaces over a single record. The record is const, so the
// getters' answers are fixed at construction.
class OptionsObject final : public ICoreWebView2EnvironmentOptions,
                            public ICoreWebView2EnvironmentOptions2,
                            public ICoreWebView2EnvironmentOptions6 {
 public:
  explicit OptionsObject(EnvironmentOptions options) : options_(std::move(options)) {}

  // Each call allocates a new copy that the caller owns, so the record's own string is never
  // exposed.
  HRESULT get_AdditionalBrowserArguments(wchar_t** value) override {
    *value = taskMemoryCopy(options_.additionalBrowserArguments);
    return S_OK;
  }
  HRESULT get_Language(wchar_t** value) override {
    *value = taskMemoryCopy(options_.language);
    return S_OK;
  }
  HRESULT get_TargetCompatibleBrowserVersion(wchar_t** value) override {
    *value = taskMemoryCopy(options_.targetCompatibleBrowserVersion.empty()
                                ? std::string(kMinimumRuntimeVersion)
                                : options_.targetCompatibleBrowserVersion);
    return S_OK;
  }
  HRESULT get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    *value = options_.allowSingleSignOnUsingOSPrimaryAccount;
    return S_OK;
  }
  HRESULT get_ExclusiveUserDataFolderAccess(BOOL* value) override {
    *value = options_.exclusiveUserDataFolderAccess;
    return S_OK;
  }
  HRESULT get_AreBrowserExtensionsEnabled(BOOL* value) override {
    *value = options_.areBrowserExtensionsEnabled;
    return S_OK;
  }

  // The options are the program's: the runtime cannot change them.
  HRESULT put_AdditionalBrowserArguments(const wchar_t*) override { return S_FALSE; }
  // S_FALSE is a success code: a caller that tests with SUCCEEDED sees no error although nothing
  // was stored.
  HRESULT put_Language(const wchar_t*) override { return S_FALSE; }
  HRESULT put_TargetCompatibleBrowserVersion(const wchar_t*) override { return S_FALSE; }
  HRESULT put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_FALSE; }
  HRESULT put_ExclusiveUserDataFolderAccess(BOOL) override { return S_FALSE; }
  HRESULT put_AreBrowserExtensionsEnabled(BOOL) override { return S_FALSE; }

 private:
  const EnvironmentOptions options_;
};

}  // namespace

EnvironmentOption WithBrowserExecutableFolder(std::string folder) {
  // The folder is moved into the closure but copied out on each call, so the same option can be
  // applied to several records.
  return [folder = std::move(folder)](EnvironmentOptions& options) {
    options.browserExecutableFolder = folder;
  };
}

EnvironmentOption WithUserDataFolder(std::string folder) {
  return [folder = std::move(folder)](EnvironmentOptions& options) {
    options.userDataFolder = folder;
  };
}

// Replaces the whole argument text and does not append. Of two such options applied in order,
// "--a" and then "--b", the record keeps "--b", so pass all arguments in one text.
EnvironmentOption WithAdditionalBrowserArguments(std::string arguments) {
  return [arguments = std::move(arguments)](EnvironmentOptions& options) {
    options.additionalBrowserArguments = arguments;
  };
}

EnvironmentOption WithBrowserExtensionsEnabled(bool enabled) {
  return [enabled](EnvironmentOptions& options) { options.areBrowserExtensionsEnabled = enabled; };
}

void registerLoaderInterfaces() {
  static std::once_flag once;
  // Callers that arrive during the first run wait until it has finished, so none of them goes on
  // with half of the interfaces registered.
  std::call_once(once, [] {
    using combridge::method;
    using O1 = ICoreWebView2EnvironmentOptions;
    using O2 = ICoreWebView2EnvironmentOptions2;
    using O6 = ICoreWebView2EnvironmentOptions6;
    // The list follows the declaration order of the class, getter before setter for each property;
    // a swapped pair would send calls to the wrong method.
    combridge::RegisterVTable<O1, IUnknownImpl>(
        "{2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}",
        {method<O1, &O1::get_AdditionalBrowserArguments>(),
         method<O1, &O1::put_AdditionalBrowserArguments>(), method<O1, &O1::get_Language>(),
         method<O1, &O1::put_Language>(), method<O1, &O1::get_TargetCompatibleBrowserVersion>(),
         method<O1, &O1::put_TargetCompatibleBrowserVersion>(),
         method<O1, &O1::get_AllowSingleSignOnUsingOSPrimaryAccount>(),
         method<O1, &O1::put_AllowSingleSignOnUsingOSPrimaryAccount>()});
    combridge::RegisterVTable<O2, IUnknownImpl>(
        "{ff85c98a-1ba7-4a6b-90c8-2b752c89e9e2}",
        {method<O2, &O2::get_ExclusiveUserDataFolderAccess>(),
         method<O2, &O2::put_ExclusiveUserDataFolderAccess>()});
    combridge::RegisterVTable<O6, IUnknownImpl>(
        "{57d29cc3-c84f-42a0-b0e2-effbd5e179de}",
        {method<O6, &O6::get_AreBrowserExtensionsEnabled>(),
         method<O6, &O6::put_AreBrowserExtensionsEnabled>()});
    // Part of the same one-time step, so building an options object also registers the completion
    // handler interfaces.
    registerCompletionHandlerInterfaces();
  });
}

std::unique_ptr<combridge::ComObject> newEnvironmentOptionsObject(EnvironmentOptions options) {
  registerLoaderInterfaces();
  auto object = std::make_shared<OptionsObject>(std::move(options));
  // The same shared object is passed once per interface. Each argument converts to a different
  // base class, and all three share ownership of the one record.
  return combridge::New3<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions2,
                         ICoreWebView2EnvironmentOptions6>(object, object, object);
}

}  // namespace pembrel::webview2
