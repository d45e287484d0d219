/*
 * Calls COM interfaces by slot number through one checked path. Call() validates the slot, the
 * object and the argument count, puts the object in front and turns a negative HRESULT into an
 * error. The getters, Query and Observe pass the address of a local as a word and return what the
 * engine wrote there. Objects obtained this way carry a reference that the caller must release.
 */
#include "browser/webview2/edge/raw_com.h"

#include <objbase.h>

#include <algorithm>

#include "base/strings.h"
#include "base/wide_text.h"
#include "browser/webview2/edge/guid.h"
#include "browser/webview2/edge/hresult.h"

namespace pembrel::webview2 {

Status RawCOM::Call(int index, std::initializer_list<Word> args) const {
  // The bound is a fixed 128 and not the length of the interface's own table, so the caller must
  // name a slot the interface really has.
  if (index < 0 || index >= kTableSize) {
    return Error("COM slot " + std::to_string(index) + " is outside the function table");
  }
  if (object_ == nullptr) {
    return Error("COM call on a missing object");
  }
  if (args.size() > 14) {
    return Error("A COM call takes at most 15 words, the object included");
  }
  Word words[15] = {reinterpret_cast<Word>(object_)};
  std::copy(args.begin(), args.end(), words + 1);
  const Word result = callProc(slotOf(object_, index), words, args.size() + 1);
  // An HRESULT fills only the low 32 bits of the word. Read as signed, 0x80004002 is negative and
  // fails, while 1 passes.
  const auto code = static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
  if (code < 0) {
    return hresultError(code);
  }
  return {};
}

void RawCOM::Release() const {
  (void)Call(2);
}

Result<RawCOM> RawCOM::Query(std::string_view iid) const {
  const std::optional<GUID> id = NewGUID(iid);
  if (!id) {
    return Error("The interface identifier " + quote(iid) + " is not valid.");
  }
  void* result = nullptr;
  if (Status status = Call(0, {reinterpret_cast<Word>(&*id), reinterpret_cast<Word>(&result)});
      !status) {
    return status.error();
  }
  return RawCOM(result);
}

Result<std::string> RawCOM::String(int index) const {
  wchar_t* text = nullptr;
  if (Status status = Call(index, {reinterpret_cast<Word>(&text)}); !status) {
    return status.error();
  }
  if (text == nullptr) {
    return std::string();
  }
  // Copied before the engine's buffer is freed.
  std::string converted = fromWide(text);
  ::CoTaskMemFree(text);
  return converted;
}

Status RawCOM::SetString(int index, std::string_view text) const {
  Result<std::wstring> wide = toWide(text);
  if (!wide) {
    return wide.error();
  }
  // The wide text lives only until this call returns.
  return Call(index, {reinterpret_cast<Word>(wide.value().c_str())});
}

Result<std::int32_t> RawCOM::Int32(int index) const {
  // The slot's getter may write at most four bytes, such as a BOOL; an eight-byte value needs
  // Int64.
  std::int32_t value = 0;
  if (Status status = Call(index, {reinterpret_cast<Word>(&value)}); !status) {
    return status.error();
  }
  return value;
}

Result<std::int64_t> RawCOM::Int64(int index) const {
  std::int64_t value = 0;
  if (Status status = Call(index, {reinterpret_cast<Word>(&value)}); !status) {
    return status.error();
  }
  return value;
}

Result<RawCOM> RawCOM::Object(int index) const {
  void* value = nullptr;
  if (Status status = Call(index, {reinterpret_cast<Word>(&value)}); !status) {
    return status.error();
  }
  return RawCOM(value);
}

Result<std::int64_t> RawCOM::Observe(int index, std::string_view handlerIid,
                                     NativeCallback callback) const {
  NativeHandler* handler = NewNativeHandler(handlerIid, std::move(callback));
  if (handler == nullptr) {
    return Error("The interface identifier " + quote(handlerIid) + " is not valid.");
  }
  std::int64_t token = 0;
  Status status = Call(index, {reinterpret_cast<Word>(handler), reinterpret_cast<Word>(&token)});
  // The engine took its own reference if it kept the handler.
  webview2::Release(handler);
  // Tested only after the release above, so a refused registration frees the handler too.
  if (!status) {
    return status.error();
  }
  return token;
}

}  // namespace pembrel::webview2
