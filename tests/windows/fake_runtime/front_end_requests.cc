/*
 * Plays the WebView2 side of a web resource request with hand-built COM objects, each a struct
 * whose first field points to a table of function pointers. fireRequest wraps a method and URI in
 * event arguments and calls the handlers one after another; a handler reads the request through
 * the table, has a response made by createResponse and puts it back on the arguments. Once the
 * handlers return, the response left there is flattened into text for the test to compare.
 * Reference counts decide lifetimes, and one shared counter tracks how many objects are still
 * alive.
 */
#include "fake_runtime/front_end_requests.h"

#include <objbase.h>

#include <atomic>
#include <cwchar>

namespace fake_front_end {

namespace {

using Slot = void*;

std::atomic<int> g_live{0};

std::string narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    out.push_back(c < 128 ? static_cast<char>(c) : '?');
  }
  return out;
}

// The method type is deduced from the arguments, so a caller must pass exactly the parameter types
// the slot expects; hence the casts at the call sites.
template <typename... Args>
HRESULT call(void* object, int slot, Args... args) {
  using Method = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
  return reinterpret_cast<Method>((*static_cast<Slot**>(object))[slot])(object, args...);
}

// Allocated with the COM task allocator because the receiver of an out string frees it with
// CoTaskMemFree.
wchar_t* taskCopy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(copy, text.c_str());
  return copy;
}

// A counted object with a table of 16 entries: IUnknown, then the given slots.
// The table pointer first, so the object's address is its interface pointer.
struct Object {
  Slot* vtbl;
  std::atomic<long> refs{1};
  // Stands in for a virtual destructor: a virtual function would put the compiler's own table
  // pointer at the start and displace `vtbl`.
  void (*destroy)(Object*);
};

HRESULT STDMETHODCALLTYPE notImplemented(void*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE queryInterface(Object* self, const GUID*, void** out) {
  *out = nullptr;
  (void)self;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE addRef(Object* self) {
  return static_cast<ULONG>(self->refs.fetch_add(1) + 1);
}

ULONG STDMETHODCALLTYPE release(Object* self) {
  const long count = self->refs.fetch_sub(1) - 1;
  if (count == 0) {
    g_live.fetch_sub(1);
    self->destroy(self);
  }
  return static_cast<ULONG>(count);
}

// Indices in `slots` must stay below 16; a slot not listed answers E_NOTIMPL.
Slot* table(std::initializer_list<std::pair<int, Slot>> slots) {
  auto* entries = new Slot[16];
  for (int i = 0; i < 16; ++i) {
    entries[i] = reinterpret_cast<Slot>(&notImplemented);
  }
  entries[0] = reinterpret_cast<Slot>(&queryInterface);
  entries[1] = reinterpret_cast<Slot>(&addRef);
  entries[2] = reinterpret_cast<Slot>(&release);
  for (const auto& [index, entry] : slots) {
    entries[index] = entry;
  }
  return entries;
}

// The new object carries one reference, which belongs to the caller.
template <typename T>
T* make(Slot* entries) {
  auto* object = new T();
  object->vtbl = entries;
  object->destroy = [](Object* o) { delete static_cast<T*>(o); };
  g_live.fetch_add(1);
  return object;
}

template <typename F>
Slot slot(F function) {
  return reinterpret_cast<Slot>(+function);
}

struct Response : Object {
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};

struct Request : Object {
  std::wstring method;
  std::wstring uri;
};

struct RequestArgs : Object {
  Request* request = nullptr;
  Response* response = nullptr;
  ~RequestArgs() {
    // Released without a null check, so `request` must be set before the last reference to the
    // arguments goes.
    release(request);
    if (response != nullptr) {
      release(response);
    }
  }
};

Slot* requestTable() {
  static Slot* entries = table({
      {3, slot([](Request* r, wchar_t** uri) -> HRESULT {
         *uri = taskCopy(r->uri);
         return S_OK;
       })},
      {5, slot([](Request* r, wchar_t** method) -> HRESULT {
         *method = taskCopy(r->method);
         return S_OK;
       })},
  });
  return entries;
}

Slot* argsTable() {
  static Slot* entries = table({
      {3, slot([](RequestArgs* a, void** request) -> HRESULT {
         addRef(a->request);
         *request = a->request;
         return S_OK;
       })},
      {5, slot([](RequestArgs* a, Response* response) -> HRESULT {
         if (response == nullptr) {
           return E_INVALIDARG;
         }
         // Taken before the old response is released, so putting the same response twice cannot
         // destroy it in between.
         addRef(response);
         if (a->response != nullptr) {
           release(a->response);
         }
         a->response = response;
         return S_OK;
       })},
  });
  return entries;
}

}  // namespace

HRESULT STDMETHODCALLTYPE createResponse(void*, IStream* content, int status, const wchar_t* reason,
                                         const wchar_t* headers, void** response) {
  if (response == nullptr) {
    return E_POINTER;
  }
  Response* made = make<Response>(table({}));
  made->status = status;
  made->reason = reason != nullptr ? reason : L"";
  made->headers = headers != nullptr ? headers : L"";
  if (content != nullptr) {
    char buffer[4096];
    ULONG read = 0;
    // Slot 3 of a stream is Read. A 5000-byte body arrives as 4096, then 904, then 0 bytes, which
    // ends the loop; a failed read keeps what came before it.
    while (SUCCEEDED(call(content, 3, static_cast<void*>(buffer), ULONG{sizeof buffer}, &read)) &&
           read > 0) {
      made->body.append(buffer, read);
    }
  }
  *response = made;
  return S_OK;
}

std::string fireRequest(const std::vector<void*>& handlers, void* sender,
                        const std::wstring& request) {
  const std::size_t space = request.find(L' ');
  RequestArgs* args = make<RequestArgs>(argsTable());
  args->request = make<Request>(requestTable());
  args->request->method = request.substr(0, space);
  args->request->uri = space == std::wstring::npos ? L"" : request.substr(space + 1);
  // Walks a copy, so a handler may add or remove registrations while it runs. Slot 3 is the
  // handler's Invoke, and its result is ignored.
  for (void* handler : std::vector<void*>(handlers)) {
    call(handler, 3, sender, static_cast<void*>(args));
  }
  std::string answer = "no response";
  if (const Response* response = args->response) {
    std::string headers = narrow(response->headers);
    for (std::size_t at = headers.find("\r\n"); at != std::string::npos;
         at = headers.find("\r\n", at)) {
      headers.replace(at, 2, "|");
    }
    answer = "status=" + std::to_string(response->status) + " reason=" + narrow(response->reason) +
             " headers=" + headers + " body=" + response->body;
  }
  // Comes after the answer is built, since `response` above is borrowed from the arguments and may
  // die with them.
  release(args);
  return answer;
}

int liveObjects() {
  return g_live.load();
}

}  // namespace fake_front_end
