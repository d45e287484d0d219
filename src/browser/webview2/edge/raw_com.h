#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "browser/webview2/edge/com_call.h"
#include "browser/webview2/edge/native_handler.h"

namespace pembrel::webview2 {

// Any COM interface pointer, called by slot number (QueryInterface 0, AddRef 1, Release 2).
// It owns no reference by itself: the caller releases what it obtained.
class RawCOM {
 public:
  static constexpr int kTableSize = 128;

  RawCOM() = default;
  explicit RawCOM(void* object) : object_(object) {}

  void* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Calls table entry `index` with the object pointer and `args`. A negative HRESULT is the
  // error "WebView2 HRESULT 0x%08x"; S_FALSE counts as success.
  Status Call(int index, std::initializer_list<Word> args = {}) const;
  void Release() const;
  Result<RawCOM> Query(std::string_view iid) const;
  // A text getter; the engine's buffer is freed. A null text is empty text.
  Result<std::string> String(int index) const;
  Status SetString(int index, std::string_view text) const;
  Result<std::int32_t> Int32(int index) const;
  Result<std::int64_t> Int64(int index) const;
  Result<RawCOM> Object(int index) const;
  // Adds an event handler through the "add_" method in `index`; the token is what the matching
  // "remove_" method takes.
  Result<std::int64_t> Observe(int index, std::string_view handlerIid,
                               NativeCallback callback) const;

 private:
  void* object_ = nullptr;
};

}  // namespace pembrel::webview2
