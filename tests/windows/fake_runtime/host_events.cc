/*
 * Hand-builds COM objects for WebView2 download events, so that tests can start a download and
 * push it along without a browser engine. hostEventArgs parses the test's text into an Operation,
 * wraps it in a Starting and hands that out as the event arguments; fireDownloadEvent later
 * changes the same Operation and calls the handlers registered on it. Both types share one layout:
 * a table pointer, then a reference count, with the methods found by slot number. g_lastDownload
 * links the two functions, so hostEventArgs has to come first for fireDownloadEvent to reach
 * anything.
 */
#include "fake_runtime/host_events.h"

#include <objbase.h>

#include <atomic>
#include <cwchar>
#include <vector>

namespace fake_runtime {

namespace {

using Slot = void*;

// The signature is deduced from the arguments, so they must have exactly the types that the method
// in this slot expects; nothing checks them.
template <typename... Args>
HRESULT call(void* object, int slot, Args... args) {
  using Method = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
  return reinterpret_cast<Method>((*static_cast<Slot**>(object))[slot])(object, args...);
}

std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    out.push_back(c < 128 ? static_cast<char>(c) : '?');
  }
  return out;
}

wchar_t* taskCopy(const std::wstring& text) {
  // COM strings belong to the caller, who frees them with CoTaskMemFree, hence this allocator. The
  // extra element is the terminator: two characters take 3 * 2 = 6 bytes.
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(copy, text.c_str());
  return copy;
}

// A counted object whose table pointer comes first (so no virtual members); it answers
// QueryInterface for IUnknown only.
struct Counted {
  Slot* vtbl;
  std::atomic<long> refs{1};
  void (*destroy)(Counted*);
};

template <typename T>
T* make(Slot* entries) {
  auto* object = new T();
  object->vtbl = entries;
  // Counted has no virtual destructor, so the concrete type is remembered here; deleting through
  // Counted would skip the members of T.
  object->destroy = [](Counted* self) { delete static_cast<T*>(self); };
  return object;
}

HRESULT STDMETHODCALLTYPE countedQuery(Counted* self, const GUID* iid, void** out) {
  *out = nullptr;
  if (!IsEqualGUID(*iid, IID_IUnknown)) {
    return E_NOINTERFACE;
  }
  self->refs.fetch_add(1);
  *out = self;
  return S_OK;
}

ULONG STDMETHODCALLTYPE countedAddRef(Counted* self) {
  return static_cast<ULONG>(self->refs.fetch_add(1) + 1);
}

ULONG STDMETHODCALLTYPE countedRelease(Counted* self) {
  // fetch_sub returns the old count, so just one caller sees zero. The result stays in a local
  // because the object is gone after destroy.
  const long count = self->refs.fetch_sub(1) - 1;
  if (count == 0) {
    self->destroy(self);
  }
  return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE missing(void*) {
  return E_NOTIMPL;
}

template <typename F>
Slot slot(F function) {
  // The plus turns a captureless lambda into a plain function pointer. On x64 the default and
  // stdcall conventions are the same, so it can serve as a COM method.
  return reinterpret_cast<Slot>(+function);
}

Slot* table(std::initializer_list<std::pair<int, Slot>> slots) {
  auto* entries = new Slot[128];
  // Every slot is filled first, so calling a method the fake lacks gives E_NOTIMPL instead of a
  // jump through a wild pointer.
  for (int i = 0; i < 128; ++i) {
    entries[i] = reinterpret_cast<Slot>(&missing);
  }
  entries[0] = reinterpret_cast<Slot>(&countedQuery);
  entries[1] = reinterpret_cast<Slot>(&countedAddRef);
  entries[2] = reinterpret_cast<Slot>(&countedRelease);
  for (const auto& [index, entry] : slots) {
    entries[index] = entry;
  }
  return entries;
}

// COREWEBVIEW2_DOWNLOAD_STATE
constexpr int kInProgress = 0;
constexpr int kCompleted = 2;

struct Operation : Counted {
  Record record = nullptr;
  std::wstring uri;
  std::wstring path;
  long long total = 0;
  long long received = 0;
  int state = kInProgress;
  std::vector<void*> bytesHandlers;
  std::vector<void*> stateHandlers;

  ~Operation() {
    for (void* handler : bytesHandlers) {
      call(handler, 2);
    }
    for (void* handler : stateHandlers) {
      call(handler, 2);
    }
  }
};

// The fake holds a reference to the last download so that tests can drive it.
Operation* g_lastDownload = nullptr;

HRESULT addTo(std::vector<void*>& handlers, void* handler, long long* token) {
  call(handler, 1);
  // Tokens are one-based positions: the third handler gets 3 and sits at index 2. Erasing an entry
  // would shift the later ones.
  handlers.push_back(handler);
  *token = static_cast<long long>(handlers.size());
  return S_OK;
}

// The handler registered under `token` leaves; the token of a later handler stays valid.
HRESULT removeFrom(std::vector<void*>& handlers, long long token) {
  if (token < 1 || token > static_cast<long long>(handlers.size()) ||
      handlers[token - 1] == nullptr) {
    return E_INVALIDARG;
  }
  call(handlers[token - 1], 2);
  handlers[token - 1] = nullptr;
  return S_OK;
}

void invoke(const std::vector<void*>& handlers, Operation* sender) {
  // Iterates over a copy, since a handler that registers another one may make the vector
  // reallocate.
  const std::vector<void*> copy = handlers;
  for (void* handler : copy) {
    if (handler != nullptr) {
      call(handler, 3, sender, static_cast<void*>(nullptr));
    }
  }
}

Slot* operationTable() {
  static Slot* entries = table({
      {3, slot([](Operation* o, void* h, long long* t) { return addTo(o->bytesHandlers, h, t); })},
      {4, slot([](Operation* o, long long t) { return removeFrom(o->bytesHandlers, t); })},
      {7, slot([](Operation* o, void* h, long long* t) { return addTo(o->stateHandlers, h, t); })},
      {8, slot([](Operation* o, long long t) { return removeFrom(o->stateHandlers, t); })},
      {9, slot([](Operation* o, wchar_t** out) -> HRESULT {
         *out = taskCopy(o->uri);
         return S_OK;
       })},
      {12, slot([](Operation* o, long long* out) -> HRESULT {
         *out = o->total;
         return S_OK;
       })},
      {13, slot([](Operation* o, long long* out) -> HRESULT {
         *out = o->received;
         return S_OK;
       })},
      {15, slot([](Operation* o, wchar_t** out) -> HRESULT {
         *out = taskCopy(o->path);
         return S_OK;
       })},
      {16, slot([](Operation* o, int* out) -> HRESULT {
         *out = o->state;
         return S_OK;
       })},
      {18, slot([](Operation* o) -> HRESULT {
         o->record("download.Cancel");
         return S_OK;
       })},
  });
  return entries;
}

struct Starting : Counted {
  Operation* operation = nullptr;

  ~Starting() { call(operation, 2); }
};

Slot* startingTable() {
  static Slot* entries = table({
      {3, slot([](Starting* s, void** out) -> HRESULT {
         call(s->operation, 1);
         *out = s->operation;
         return S_OK;
       })},
      {6, slot([](Starting* s, wchar_t** out) -> HRESULT {
         *out = taskCopy(s->operation->path);
         return S_OK;
       })},
      {7, slot([](Starting* s, const wchar_t* path) -> HRESULT {
         s->operation->path = path;
         s->operation->record("download.put_ResultFilePath " + narrow(path));
         return S_OK;
       })},
  });
  return entries;
}

}  // namespace

void* hostEventArgs(const std::string& name, const std::wstring& argument, int* slot,
                    Record record) {
  if (name != "download") {
    return nullptr;
  }
  auto* operation = make<Operation>(operationTable());
  operation->record = record;
  const std::size_t first = argument.find(L'|');
  const std::size_t second = argument.find(L'|', first + 1);
  // For a|bc|10 the separators are at 1 and 4: the address is a, the path is the 4 - 1 - 1 = 2
  // characters from index 2, and the number starts at index 5.
  operation->uri = argument.substr(0, first);
  operation->path = argument.substr(first + 1, second - first - 1);
  operation->total = std::wcstoll(argument.c_str() + second + 1, nullptr, 10);
  if (g_lastDownload != nullptr) {
    call(g_lastDownload, 2);
  }
  g_lastDownload = operation;
  // make gave one reference, which g_lastDownload holds; this second one is for the Starting
  // below, whose destructor releases it.
  call(operation, 1);
  auto* starting = make<Starting>(startingTable());
  starting->operation = operation;  // the event's own reference
  *slot = kDownloadStartingSlot;
  return starting;
}

bool fireDownloadEvent(const std::string& name, const std::wstring& argument) {
  if (name != "download-progress" && name != "download-completed") {
    return false;
  }
  Operation* operation = g_lastDownload;
  if (operation == nullptr) {
    return true;
  }
  if (name == "download-progress") {
    operation->received = std::wcstoll(argument.c_str(), nullptr, 10);
    invoke(operation->bytesHandlers, operation);
  } else {
    // Completion counts as having received everything; only the state handlers hear of it.
    operation->received = operation->total;
    operation->state = kCompleted;
    invoke(operation->stateHandlers, operation);
  }
  return true;
}

}  // namespace fake_runtime
