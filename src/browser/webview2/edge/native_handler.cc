/*
 * Implements COM handler objects whose Invoke runs a std::function. Creation enters the object in
 * a mutex-guarded registry; native code then reaches it through a shared static table. The table's
 * release entry and the C++ Release use the same counter, so whichever side gives up the last
 * reference unregisters and frees the handler.
 */
#include "browser/webview2/edge/native_handler.h"

#include <mutex>
#include <unordered_set>

#include "browser/webview2/edge/guid.h"
#include "browser/webview2/edge/windows_guid.h"

namespace pembrel::webview2 {

namespace {

// Every live handler, so that one referenced only by native code is never lost track of.
struct Registry {
  std::mutex lock;
  std::unordered_set<NativeHandler*> live;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

HRESULT STDMETHODCALLTYPE queryInterface(NativeHandler* self, const ::GUID* requested, void** out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = nullptr;
  if (requested == nullptr) {
    return E_NOINTERFACE;
  }
  // Either identifier yields the same pointer, as the object has a single table.
  if (!IsEqualGUID(*requested, toWindowsGuid(kIUnknownGUID)) &&
      !IsEqualGUID(*requested, self->iid)) {
    return E_NOINTERFACE;
  }
  self->refs.fetch_add(1);
  *out = self;
  return S_OK;
}

ULONG STDMETHODCALLTYPE addRef(NativeHandler* self) {
  return static_cast<ULONG>(self->refs.fetch_add(1) + 1);
}

ULONG STDMETHODCALLTYPE release(NativeHandler* self) {
  return static_cast<ULONG>(Release(self));
}

HRESULT STDMETHODCALLTYPE invoke(NativeHandler* self, Word first, void* second) {
  // Calling an empty std::function would throw, and no exception may reach the native caller.
  if (self->callback) {
    self->callback(first, second);
  }
  return S_OK;
}

// The order is the binary contract: Invoke must be slot 3.
const void* const kTable[] = {
    reinterpret_cast<const void*>(&queryInterface),
    reinterpret_cast<const void*>(&addRef),
    reinterpret_cast<const void*>(&release),
    reinterpret_cast<const void*>(&invoke),
};

}  // namespace

NativeHandler* NewNativeHandler(std::string_view iid, NativeCallback callback) {
  const std::optional<GUID> id = NewGUID(iid);
  if (!id) {
    return nullptr;
  }
  auto* handler = new NativeHandler{kTable, {1}, std::move(callback), toWindowsGuid(*id)};
  std::lock_guard lock(registry().lock);
  registry().live.insert(handler);
  return handler;
}

std::int32_t Release(NativeHandler* handler) {
  const std::int32_t count = handler->refs.fetch_sub(1) - 1;
  if (count == 0) {
    {
      std::lock_guard lock(registry().lock);
      registry().live.erase(handler);
    }
    // Runs after the lock has ended, because destroying the callback may release another handler,
    // which takes the same mutex.
    delete handler;
  }
  return count;
}

std::size_t liveNativeHandlers() {
  std::lock_guard lock(registry().lock);
  return registry().live.size();
}

}  // namespace pembrel::webview2
