#pragma once

#include <functional>
#include <string>
#include <utility>

#include "browser/webview2/edge/raw_com.h"

namespace pembrel::browser::win {

// One owned reference to any COM interface, called by slot through RawCOM and released when it
// goes away.
class ComOwner {
 public:
  ComOwner() = default;
  // Takes over a reference the caller already owns (what Query and Object hand out).
  explicit ComOwner(webview2::RawCOM owned) : com_(owned) {}
  ComOwner(const ComOwner&) = delete;
  ComOwner& operator=(const ComOwner&) = delete;
  ComOwner(ComOwner&& other) noexcept : com_(std::exchange(other.com_, {})) {}
  ComOwner& operator=(ComOwner&& other) noexcept {
    if (this != &other) {
      reset();
      com_ = std::exchange(other.com_, {});
    }
    return *this;
  }
  ~ComOwner() { reset(); }

  // Takes a new reference to a pointer the caller does not own.
  static ComOwner share(void* borrowed) {
    webview2::RawCOM com(borrowed);
    if (com) {
      (void)com.Call(1);
    }
    return ComOwner(com);
  }

  const webview2::RawCOM& operator*() const { return com_; }
  const webview2::RawCOM* operator->() const { return &com_; }
  explicit operator bool() const { return static_cast<bool>(com_); }

  void reset() {
    if (const webview2::RawCOM old = std::exchange(com_, {})) {
      old.Release();
    }
  }

 private:
  webview2::RawCOM com_;
};

// Query and Object answers as owned references.
inline Result<ComOwner> owned(Result<webview2::RawCOM> answer) {
  if (!answer) {
    return answer.error();
  }
  return ComOwner(answer.value());
}

// Makes a completion handler around `completion` and passes it to `call`, the asynchronous
// engine method; this side's reference to the handler goes right after the call, leaving the
// engine's, which it gives back once it has answered.
inline Status withCompletion(const char* handlerIid, webview2::NativeCallback completion,
                             const std::function<Status(webview2::Word handler)>& call) {
  webview2::NativeHandler* handler = webview2::NewNativeHandler(handlerIid, std::move(completion));
  if (handler == nullptr) {
    return Error("The interface identifier " + std::string(handlerIid) + " is not valid.");
  }
  Status status = call(reinterpret_cast<webview2::Word>(handler));
  webview2::Release(handler);
  return status;
}

}  // namespace pembrel::browser::win
