// A stand-in for the WebView2 runtime's client library, for tests only: it exports the entry
// point the loader calls and implements the environment, controller, web view, settings and
// event interfaces by slot, recording every call and delivering completions and events later
// through the calling thread's message queue, as the real runtime does. It counts its own
// objects' references so tests can prove that every reference is given back.
#include "fake_runtime/fake_runtime.h"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_runtime/front_end_requests.h"
#include "fake_runtime/host_events.h"

namespace {

using Slot = void*;

// The shared state between the exported functions and the objects: the log grows with each
// recorded call, the last answer is what handlers set on a fired event, and the script holds the
// switches a test sets beforehand. The live count is of objects made by make(), not of their
// references.
std::string g_log;
std::string g_lastAnswer;
std::map<std::string, std::string> g_script;
std::atomic<int> g_live{0};

// For the log only: a null text becomes an empty string, and each code unit from 128 up becomes
// one '?', so a character stored as a surrogate pair shows as two.
std::string narrow(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
  }
  return out;
}

void record(const std::string& line) {
  g_log += line + "\n";
}

// A key that was not set and a key set to an empty value give the same answer.
std::string scripted(const char* key) {
  const auto found = g_script.find(key);
  return found == g_script.end() ? "" : found->second;
}

// Calls a COM method by its position: the object's first field points to the function table, and
// the object itself goes in as the first argument. The parameter types are deduced from the
// arguments, so a caller has to pass exactly the types the method takes. Slots 0 to 2 belong to
// IUnknown, which makes 3 the Invoke of a handler.
template <typename... Args>
HRESULT call(void* object, int slot, Args... args) {
  using Method = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
  return reinterpret_cast<Method>((*static_cast<Slot**>(object))[slot])(object, args...);
}

void addRef(void* object) {
  call(object, 1);
}

void release(void* object) {
  call(object, 2);
}

// Runs work later on this thread, from its message queue.
LRESULT CALLBACK queueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    // The message owns the function object that later() allocated, so it is deleted here after its
    // one run.
    auto* work = reinterpret_cast<std::function<void()>*>(lParam);
    (*work)();
    delete work;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The window is created on first use and belongs to the thread that does so. Posted work runs on
// that thread, and only while it dispatches messages. HWND_MESSAGE makes it a message-only window
// that is not shown.
HWND queueWindow() {
  static HWND window = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = queueProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"FakeRuntimeQueue";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"FakeRuntimeQueue", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           nullptr, nullptr);
  }();
  return window;
}

// Returns before the work has run. Whatever the work touches must survive until then, so callers
// add references first and capture texts by value.
void later(std::function<void()> work) {
  PostMessageW(queueWindow(), WM_APP, 0,
               reinterpret_cast<LPARAM>(new std::function<void()>(std::move(work))));
}

// The receiver frees the text with CoTaskMemFree, as COM's rule for returned strings demands, so
// it has to come from the matching allocator. "abc" takes (3 + 1) * 2 = 8 bytes.
wchar_t* taskCopy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(copy, text.c_str());
  return copy;
}

// Reads into plain unsigned numbers first, because %x stores a whole unsigned and would write past
// a one-byte or two-byte field. The GUID is changed only when all 11 parts were read.
bool parseGuid(const char* text, GUID& guid) {
  unsigned d1, d2, d3, b[8];
  if (std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1],
                  &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 11) {
    return false;
  }
  guid.Data1 = d1;
  guid.Data2 = static_cast<unsigned short>(d2);
  guid.Data3 = static_cast<unsigned short>(d3);
  for (int i = 0; i < 8; ++i) {
    guid.Data4[i] = static_cast<unsigned char>(b[i]);
  }
  return true;
}

// The common head of every fake object: the table pointer first, so the object's address is
// its interface pointer.
struct Object {
  // Has to stay the first field, and these types must have no virtual functions, or the compiler's
  // own table pointer would take its place.
  Slot* vtbl;
  // Starts at 1: that reference belongs to whoever called make().
  std::atomic<long> refs{1};
  std::vector<GUID> iids;
  // Takes the place of a virtual destructor: it knows the concrete type that objectRelease sees
  // only as an Object.
  void (*destroy)(Object*);
};

// The same pointer answers for IUnknown and for each listed interface, as one table holds the
// slots of them all. An interface left out of `iids` is refused even if its slots are filled,
// which lets a test present an older runtime.
HRESULT STDMETHODCALLTYPE queryInterface(Object* self, const GUID* iid, void** out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = nullptr;
  bool known = IsEqualGUID(*iid, IID_IUnknown);
  for (const GUID& own : self->iids) {
    known = known || IsEqualGUID(*iid, own);
  }
  if (!known) {
    return E_NOINTERFACE;
  }
  self->refs.fetch_add(1);
  *out = self;
  return S_OK;
}

ULONG STDMETHODCALLTYPE objectAddRef(Object* self) {
  return static_cast<ULONG>(self->refs.fetch_add(1) + 1);
}

ULONG STDMETHODCALLTYPE objectRelease(Object* self) {
  // The new count is kept in a local because the object may be gone after destroy(), when its
  // field can no longer be read.
  const long count = self->refs.fetch_sub(1) - 1;
  if (count == 0) {
    g_live.fetch_sub(1);
    self->destroy(self);
  }
  return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE notImplemented(void*) {
  return E_NOTIMPL;
}

// A function table of 128 entries: IUnknown, then the given slots, E_NOTIMPL elsewhere.
Slot* makeTable(std::initializer_list<std::pair<int, Slot>> slots) {
  // The tables are kept in function statics and shared by all objects of a kind, so they are not
  // freed. Slot numbers must stay below 128.
  auto* table = new Slot[128];
  for (int i = 0; i < 128; ++i) {
    table[i] = reinterpret_cast<Slot>(&notImplemented);
  }
  table[0] = reinterpret_cast<Slot>(&queryInterface);
  table[1] = reinterpret_cast<Slot>(&objectAddRef);
  table[2] = reinterpret_cast<Slot>(&objectRelease);
  for (const auto& [index, entry] : slots) {
    table[index] = entry;
  }
  return table;
}

// The new object carries one reference for the caller and counts as live until its last release.
// The default destroy() only deletes it, so a type that holds references needs its own, as
// makeController sets. An interface ID that does not parse is skipped.
template <typename T>
T* make(Slot* table, std::initializer_list<const char*> iids = {}) {
  auto* object = new T();
  object->vtbl = table;
  for (const char* text : iids) {
    GUID guid;
    if (parseGuid(text, guid)) {
      object->iids.push_back(guid);
    }
  }
  object->destroy = [](Object* o) { delete static_cast<T*>(o); };
  g_live.fetch_add(1);
  return object;
}

// The unary plus turns a lambda into a plain function pointer, which works only without captures.
// Slot functions therefore get their state from the object passed as the first argument.
template <typename F>
Slot slot(F function) {
  return reinterpret_cast<Slot>(+function);
}

// ---- event arguments ----

struct Args : Object {
  // One type serves the different events: which fields count depends on the table it is made with.
  // The inputs are filled in before the handlers run, and the handlers' setters write the rest.
  std::wstring uri;
  std::wstring json;
  int kind = 0;
  UINT key = 0;
  BOOL wasDown = FALSE;
  BOOL cancel = FALSE;
  // -1 means that no handler set the value, which keeps it apart from a deliberate 0 in the answer
  // a test reads.
  int state = -1;
  int saves = -1;
  int handled = -1;
};

Slot* navigationStartingTable() {
  static Slot* table = makeTable({
      {3, slot([](Args* a, wchar_t** uri) -> HRESULT {
         *uri = taskCopy(a->uri);
         return S_OK;
       })},
      {4, slot([](Args*, BOOL* user) -> HRESULT {
         *user = TRUE;
         return S_OK;
       })},
      {8, slot([](Args* a, BOOL cancel) -> HRESULT {
         // Only stored here; navigate() looks at it once all handlers have returned.
         a->cancel = cancel;
         return S_OK;
       })},
  });
  return table;
}

Slot* navigationCompletedTable() {
  static Slot* table = makeTable({
      {3, slot([](Args*, BOOL* success) -> HRESULT {
         *success = TRUE;
         return S_OK;
       })},
      {4, slot([](Args*, int* status) -> HRESULT {
         *status = 0;
         return S_OK;
       })},
  });
  return table;
}

// Slots 4 and 5 hand out the same text, so a message reads alike whether the browser asks for it
// as JSON or as a string.
Slot* webMessageTable() {
  static Slot* table = makeTable({
      {3, slot([](Args* a, wchar_t** source) -> HRESULT {
         *source = taskCopy(a->uri);
         return S_OK;
       })},
      {5, slot([](Args* a, wchar_t** text) -> HRESULT {
         *text = taskCopy(a->json);
         return S_OK;
       })},
      {4, slot([](Args* a, wchar_t** json) -> HRESULT {
         *json = taskCopy(a->json);
         return S_OK;
       })},
  });
  return table;
}

Slot* newWindowTable() {
  static Slot* table = makeTable({
      {3, slot([](Args* a, wchar_t** uri) -> HRESULT {
         *uri = taskCopy(a->uri);
         return S_OK;
       })},
      {6, slot([](Args* a, BOOL handled) -> HRESULT {
         a->handled = handled;
         return S_OK;
       })},
  });
  return table;
}

Slot* permissionTable() {
  static Slot* table = makeTable({
      {4, slot([](Args* a, int* kind) -> HRESULT {
         *kind = a->kind;
         return S_OK;
       })},
      {7, slot([](Args* a, int state) -> HRESULT {
         a->state = state;
         return S_OK;
       })},
      {12, slot([](Args* a, BOOL saves) -> HRESULT {
         a->saves = saves;
         return S_OK;
       })},
  });
  return table;
}

Slot* keyTable() {
  static Slot* table = makeTable({
      {3, slot([](Args* a, int* kind) -> HRESULT {
         *kind = a->kind;
         return S_OK;
       })},
      {4, slot([](Args* a, UINT* key) -> HRESULT {
         *key = a->key;
         return S_OK;
       })},
      {6, slot([](Args* a, UINT* status) -> HRESULT {
         // RepeatCount, ScanCode, IsExtendedKey, IsMenuKeyDown, WasKeyDown, IsKeyReleased.
         status[0] = 1;
         status[1] = 0;
         status[2] = 0;
         status[3] = 0;
         status[4] = static_cast<UINT>(a->wasDown);
         status[5] = 0;
         return S_OK;
       })},
      {8, slot([](Args* a, BOOL handled) -> HRESULT {
         a->handled = handled;
         return S_OK;
       })},
  });
  return table;
}

// ---- settings, web view, controller, environment ----

struct Settings : Object {};

Slot* settingsTable() {
  // Only setters are filled in, and each just logs its value. Reading a setting back gives
  // E_NOTIMPL, like the other slots of the table.
  static Slot* table = [] {
    return makeTable({
        {6, slot([](Settings*, BOOL v) -> HRESULT {
           record("settings.IsWebMessageEnabled " + std::to_string(v));
           return S_OK;
         })},
        {10, slot([](Settings*, BOOL v) -> HRESULT {
           record("settings.IsStatusBarEnabled " + std::to_string(v));
           return S_OK;
         })},
        {12, slot([](Settings*, BOOL v) -> HRESULT {
           record("settings.AreDevToolsEnabled " + std::to_string(v));
           return S_OK;
         })},
        {14, slot([](Settings*, BOOL v) -> HRESULT {
           record("settings.AreDefaultContextMenusEnabled " + std::to_string(v));
           return S_OK;
         })},
        {16, slot([](Settings*, BOOL v) -> HRESULT {
           record("settings.AreHostObjectsAllowed " + std::to_string(v));
           return S_OK;
         })},
    });
  }();
  return table;
}

struct WebView : Object {
  std::wstring source = L"about:blank";
  Settings* settings = nullptr;
  // Each stored handler holds one reference, which dropHandlers gives back.
  std::map<int, std::vector<void*>> handlers;  // by the "add_" slot
  long long nextToken = 0;
};

// This pointer and the two controller globals hold no references. closeController clears them
// before it releases the web view, so they do not keep an object alive or point to one already
// closed.
WebView* g_webview = nullptr;

struct Controller : Object {
  // The window given at creation. put_ParentWindow moves the child window but leaves this field,
  // by which FakeRuntimeFireAt finds the controller.
  HWND parent = nullptr;
  HWND window = nullptr;
  WebView* webview = nullptr;
  std::vector<void*> keyHandlers;
  bool closed = false;
};

Controller* g_controller = nullptr;
std::vector<Controller*> g_controllers;  // every open one, oldest first

// Works on a copy because a handler may register another one, and a growing vector would
// invalidate the loop. A handler added this way is first called at the next event.
void invokeAll(const std::vector<void*>& handlers, void* sender, void* args) {
  const std::vector<void*> copy = handlers;
  for (void* handler : copy) {
    call(handler, 3, sender, args);
  }
}

// Null arguments are refused before anything is changed or logged. Tokens count up from 1 across
// all events of a web view, so no two registrations on it share one.
HRESULT addHandler(WebView* view, int index, void* handler, long long* token) {
  if (handler == nullptr || token == nullptr) {
    return E_INVALIDARG;
  }
  addRef(handler);
  view->handlers[index].push_back(handler);
  *token = ++view->nextToken;
  record("webview.add " + std::to_string(index));
  return S_OK;
}

// The slot number is a template argument because a lambda that captured it could not become a
// table entry. Each event thus gets a function of its own.
template <int Index>
Slot addSlot() {
  return slot([](WebView* view, void* handler, long long* token) -> HRESULT {
    return addHandler(view, Index, handler, token);
  });
}

// A completion that answers later with a text, as ExecuteScript and DevTools calls do.
void completeLater(void* handler, HRESULT code, std::wstring text) {
  // The caller may drop its reference as soon as the call returns, so one is held until the answer
  // is delivered. The text passed to the handler lives only during that call.
  addRef(handler);
  later([handler, code, text] {
    call(handler, 3, code, text.c_str());
    release(handler);
  });
}

// The arguments of an event whose handlers the browser gives nothing to read.
Args* emptyArgs() {
  static Slot* const table = makeTable({});
  return make<Args>(table);
}

// Plays a navigation later: the starting event first, then either a log line if a handler
// cancelled, or a source change if the address differs, and the completed event. Going to the
// address already shown thus fires only starting and completed. The added reference keeps the view
// alive if its controller is closed meanwhile; by then its handler lists are empty.
void navigate(WebView* view, std::wstring uri) {
  addRef(view);
  later([view, uri] {
    Args* starting = make<Args>(navigationStartingTable());
    starting->uri = uri;
    invokeAll(view->handlers[7], view, starting);
    // Read before the release, which may delete the arguments.
    const bool cancelled = starting->cancel != FALSE;
    release(starting);
    if (cancelled) {
      record("navigation cancelled " + narrow(uri.c_str()));
    } else {
      // As WebView2 does, a navigation that changes the source says so before it completes.
      if (view->source != uri) {
        // Set before the event goes out, so a handler that asks for the source gets the new
        // address.
        view->source = uri;
        Args* changed = emptyArgs();
        invokeAll(view->handlers[fake_runtime::kSourceChangedSlot], view, changed);
        release(changed);
      }
      Args* completed = make<Args>(navigationCompletedTable());
      invokeAll(view->handlers[15], view, completed);
      release(completed);
    }
    release(view);
  });
}

Slot* webviewTable() {
  static Slot* table = makeTable({
      {3, slot([](WebView* v, void** out) -> HRESULT {
         // The caller receives a reference of its own and has to release it.
         addRef(v->settings);
         *out = v->settings;
         return S_OK;
       })},
      {4, slot([](WebView* v, wchar_t** out) -> HRESULT {
         *out = taskCopy(v->source);
         return S_OK;
       })},
      {5, slot([](WebView* v, const wchar_t* uri) -> HRESULT {
         record("webview.Navigate " + narrow(uri));
         navigate(v, uri);
         return S_OK;
       })},
      {7, addSlot<7>()},
      {fake_runtime::kSourceChangedSlot, addSlot<fake_runtime::kSourceChangedSlot>()},
      {fake_runtime::kHistoryChangedSlot, addSlot<fake_runtime::kHistoryChangedSlot>()},
      {fake_runtime::kTitleChangedSlot, addSlot<fake_runtime::kTitleChangedSlot>()},
      {fake_runtime::kWindowCloseRequestedSlot, addSlot<fake_runtime::kWindowCloseRequestedSlot>()},
      {fake_runtime::kDownloadStartingSlot, addSlot<fake_runtime::kDownloadStartingSlot>()},
      {15, addSlot<15>()},
      {23, addSlot<23>()},
      {25, addSlot<25>()},
      {27, slot([](WebView*, const wchar_t* script, void*) -> HRESULT {
         // Only logged: the script is not run later, and the completion handler is not called.
         record("webview.AddScriptToExecuteOnDocumentCreated " + narrow(script));
         return S_OK;
       })},
      {29, slot([](WebView*, const wchar_t* script, void* handler) -> HRESULT {
         const std::string text = narrow(script);
         record("webview.ExecuteScript " + text);
         // No script is run. "fail()" answers with E_FAIL, and another text comes back as a JSON
         // string: go() gives "ran go()", quotes included.
         if (text == "fail()") {
           completeLater(handler, E_FAIL, L"null");
         } else {
           completeLater(handler, S_OK, L"\"ran " + std::wstring(script) + L"\"");
         }
         return S_OK;
       })},
      {33, slot([](WebView*, const wchar_t* text) -> HRESULT {
         record("webview.PostWebMessageAsString " + narrow(text));
         return S_OK;
       })},
      {34, addSlot<34>()},
      {36, slot([](WebView*, const wchar_t* method, const wchar_t* parameters,
                   void* handler) -> HRESULT {
         record("webview.CallDevToolsProtocolMethod " + narrow(method) + " " + narrow(parameters));
         // The answer repeats the method name, so a test can match each answer to its call.
         completeLater(handler, S_OK, L"{\"answered\":\"" + std::wstring(method) + L"\"}");
         return S_OK;
       })},
      {44, addSlot<44>()},
      {52, addSlot<52>()},
      {55, addSlot<55>()},
      {57, slot([](WebView*, const wchar_t* uri, int context) -> HRESULT {
         record("webview.AddWebResourceRequestedFilter " + narrow(uri) + " " +
                std::to_string(context));
         return S_OK;
       })},
      {99, slot([](WebView*, const wchar_t* session, const wchar_t* method,
                   const wchar_t* parameters, void* handler) -> HRESULT {
         record("webview.CallDevToolsProtocolMethodForSession " + narrow(session) + " " +
                narrow(method) + " " + narrow(parameters));
         completeLater(handler, S_OK, L"{}");
         return S_OK;
       })},
  });
  return table;
}

// Clearing each list after the releases makes a second call harmless. One happens when a closed
// view is destroyed: closeController has already emptied the lists.
void dropHandlers(WebView* view) {
  for (auto& [index, list] : view->handlers) {
    for (void* handler : list) {
      release(handler);
    }
    list.clear();
  }
}

// Reached both from the Close slot and from the controller's destroy(). The flag makes the second
// call do nothing, so "controller.Close" is logged once per controller and no reference is given
// back twice.
void closeController(Controller* c) {
  if (c->closed) {
    return;
  }
  c->closed = true;
  record("controller.Close");
  if (c->window != nullptr) {
    DestroyWindow(c->window);
    c->window = nullptr;
  }
  for (void* handler : c->keyHandlers) {
    release(handler);
  }
  c->keyHandlers.clear();
  if (c->webview != nullptr) {
    dropHandlers(c->webview);
    // Has to come before the release, which may delete the view. If the host still holds a
    // reference, the view lives on without handlers.
    if (g_webview == c->webview) {
      g_webview = nullptr;
    }
    release(c->webview);
    c->webview = nullptr;
  }
  if (g_controller == c) {
    g_controller = nullptr;
  }
  std::erase(g_controllers, c);
}

Slot* controllerTable() {
  static Slot* table = makeTable({
      {4, slot([](Controller* c, BOOL visible) -> HRESULT {
         record("controller.put_IsVisible " + std::to_string(visible));
         ShowWindow(c->window, visible ? SW_SHOW : SW_HIDE);
         return S_OK;
       })},
      {6, slot([](Controller* c, RECT bounds) -> HRESULT {
         // The log shows the edges, while MoveWindow wants a size: 10,20,110,220 becomes a window
         // 100 wide and 200 high at 10,20.
         record("controller.put_Bounds " + std::to_string(bounds.left) + "," +
                std::to_string(bounds.top) + "," + std::to_string(bounds.right) + "," +
                std::to_string(bounds.bottom));
         MoveWindow(c->window, bounds.left, bounds.top, bounds.right - bounds.left,
                    bounds.bottom - bounds.top, TRUE);
         return S_OK;
       })},
      {8, slot([](Controller*, double factor) -> HRESULT {
         char text[32];
         // %g drops trailing zeros, so the log reads 1.5 or 1 and not 1.500000.
         std::snprintf(text, sizeof text, "%g", factor);
         record(std::string("controller.put_ZoomFactor ") + text);
         return S_OK;
       })},
      {12, slot([](Controller*, int reason) -> HRESULT {
         record("controller.MoveFocus " + std::to_string(reason));
         return S_OK;
       })},
      {19, slot([](Controller* c, void* handler, long long* token) -> HRESULT {
         addRef(handler);
         c->keyHandlers.push_back(handler);
         *token = 1;
         record("controller.add_AcceleratorKeyPressed");
         return S_OK;
       })},
      {22, slot([](Controller* c, HWND parent) -> HRESULT {
         record("controller.put_ParentWindow");
         SetParent(c->window, parent);
         return S_OK;
       })},
      {23, slot([](Controller*) -> HRESULT {
         record("controller.NotifyParentWindowPositionChanged");
         return S_OK;
       })},
      {24, slot([](Controller* c) -> HRESULT {
         closeController(c);
         return S_OK;
       })},
      {25, slot([](Controller* c, void** out) -> HRESULT {
         // After Close there is no web view left to hand out, so the call fails and leaves a null
         // pointer.
         if (c->webview == nullptr) {
           *out = nullptr;
           return E_FAIL;
         }
         addRef(c->webview);
         *out = c->webview;
         return S_OK;
       })},
      {35, slot([](Controller*, int mode) -> HRESULT {
         record("controller.put_BoundsMode " + std::to_string(mode));
         return S_OK;
       })},
  });
  return table;
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

Controller* makeController(HWND parent) {
  // A window class can be registered only once under its name, so the static does it for the first
  // controller and later ones reuse it.
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = viewProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"FakeWebView2";
    return RegisterClassW(&windowClass) != 0;
  }();
  (void)registered;
  Controller* c = make<Controller>(controllerTable(), {"{f9614724-5d2b-41dc-aef7-73d62b51543b}"});
  c->window = CreateWindowExW(0, L"FakeWebView2", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100,
                              parent, nullptr, nullptr, nullptr);
  c->webview = make<WebView>(webviewTable(),
                             {"{0BE78E56-C193-4051-B943-23B460C08BDB}", fake_runtime::kWebView4});
  c->webview->settings = make<Settings>(settingsTable());
  // Replaces the plain delete from make(), because the view also has to give back its handlers and
  // the reference it holds on its settings.
  c->webview->destroy = [](Object* o) {
    auto* view = static_cast<WebView*>(o);
    dropHandlers(view);
    release(view->settings);
    delete view;
  };
  // Dropping the last reference closes a controller that was not closed before, so its window and
  // web view go with it.
  c->destroy = [](Object* o) {
    auto* controller = static_cast<Controller*>(o);
    closeController(controller);
    delete controller;
  };
  c->parent = parent;
  // The newest controller becomes the one that FakeRuntimeFire addresses. Older ones stay in the
  // list for FakeRuntimeFireAt.
  g_controller = c;
  g_webview = c->webview;
  g_controllers.push_back(c);
  return c;
}

// With "controller-never" set to "1" the handler is not called at all, so a test can see how the
// browser copes with a creation that does not finish. The switch is read at the time of the
// request, not at delivery.
void completeControllerLater(HWND parent, void* handler) {
  if (scripted("controller-never") == "1") {
    return;
  }
  addRef(handler);
  later([parent, handler] {
    Controller* controller = makeController(parent);
    call(handler, 3, S_OK, controller);
    // Gives up the creator's reference. A host that did not add its own during the callback loses
    // the controller here, window included.
    release(controller);
    release(handler);
  });
}

struct ControllerOptions : Object {
  std::wstring profile;
  BOOL inPrivate = FALSE;
};

Slot* controllerOptionsTable() {
  static Slot* table = makeTable({
      {4, slot([](ControllerOptions* o, const wchar_t* name) -> HRESULT {
         o->profile = name;
         return S_OK;
       })},
      {6, slot([](ControllerOptions* o, BOOL enabled) -> HRESULT {
         o->inPrivate = enabled;
         return S_OK;
       })},
  });
  return table;
}

struct Environment : Object {};

Slot* environmentTable() {
  static Slot* table = makeTable({
      {3, slot([](Environment*, HWND parent, void* handler) -> HRESULT {
         record(std::string("environment.CreateCoreWebView2Controller parent-is-window=") +
                (IsWindow(parent) ? "1" : "0"));
         completeControllerLater(parent, handler);
         return S_OK;
       })},
      {4, reinterpret_cast<Slot>(&fake_front_end::createResponse)},
      {20, slot([](Environment*, void** out) -> HRESULT {
         *out = make<ControllerOptions>(controllerOptionsTable());
         return S_OK;
       })},
      {21,
       slot([](Environment*, HWND parent, ControllerOptions* options, void* handler) -> HRESULT {
         // The options are read only during this call, so no reference is taken on them. From here
         // on the creation takes the same path as the one without options.
         record("environment.CreateCoreWebView2ControllerWithOptions profile=" +
                narrow(options->profile.c_str()) +
                " inprivate=" + std::to_string(options->inPrivate));
         completeControllerLater(parent, handler);
         return S_OK;
       })},
  });
  return table;
}

// Copies the text and then frees it, since the callee allocated it for the caller. A null text
// reads as empty, and CoTaskMemFree accepts null.
std::string readText(void* object, int index) {
  wchar_t* text = nullptr;
  if (call(object, index, &text) < 0) {
    return "<failed>";
  }
  std::string value = narrow(text);
  CoTaskMemFree(text);
  return value;
}

std::string readBool(void* object, int index) {
  // Starts at 2, which is neither TRUE nor FALSE, so a method that succeeds without writing its
  // result shows up in the log.
  BOOL value = 2;
  if (call(object, index, &value) < 0) {
    return "<failed>";
  }
  return std::to_string(value);
}

// The result carries a reference that the caller must release. It is null when the object does not
// know the interface.
void* queried(void* object, const char* iid) {
  GUID guid;
  parseGuid(iid, guid);
  void* result = nullptr;
  call(object, 0, &guid, &result);
  return result;
}

// Reads every option the way the runtime does and records them in interface order.
void recordOptions(void* options) {
  // Builds one log line. An interface the object does not offer leaves its part out, so the line
  // also shows which ones it supports.
  std::string line = "options";
  if (void* o1 = queried(options, "{2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}")) {
    line += " args=" + readText(o1, 3) + " language=" + readText(o1, 5) +
            " target=" + readText(o1, 7) + " sso=" + readBool(o1, 9);
    // Calls the setter and then reads the arguments again, so the log shows both the setter's
    // result and whether it changed anything. The result appears as a signed decimal: E_NOTIMPL is
    // -2147467263.
    line += " setter=" + std::to_string(call(o1, 4, L"--changed"));
    line += " args-after=" + readText(o1, 3);
    release(o1);
  }
  if (void* o2 = queried(options, "{ff85c98a-1ba7-4a6b-90c8-2b752c89e9e2}")) {
    line += " exclusive=" + readBool(o2, 3);
    release(o2);
  }
  if (void* o6 = queried(options, "{57d29cc3-c84f-42a0-b0e2-effbd5e179de}")) {
    line += " extensions=" + readBool(o6, 3);
    release(o6);
  }
  record(line);
}

}  // namespace

extern "C" {

// Logs the call and the options, then succeeds or fails as scripted. "entry-result" makes the call
// itself fail, and the handler is not called; "environment-result" lets the call succeed and gives
// the failure to the handler later. Both hold an HRESULT in hexadecimal: "80004005" is E_FAIL.
__declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL checkRunningInstance, int runtimeType,
                                                const wchar_t* userDataFolder, void* options,
                                                void* handler) {
  record("entry check=" + std::to_string(checkRunningInstance) +
         " fixed=" + std::to_string(runtimeType) + " data=" + narrow(userDataFolder));
  recordOptions(options);
  if (const std::string result = scripted("entry-result"); !result.empty()) {
    SetLastError(0);
    return static_cast<HRESULT>(std::stoul(result, nullptr, 16));
  }
  // Both switches are read now and captured by value, so resetting the script before the message
  // arrives does not change this answer.
  const std::string failure = scripted("environment-result");
  const bool without10 = scripted("no-environment10") == "1";
  addRef(options);
  addRef(handler);
  later([options, handler, failure, without10] {
    if (!failure.empty()) {
      call(handler, 3, static_cast<HRESULT>(std::stoul(failure, nullptr, 16)), nullptr);
    } else {
      std::initializer_list<const char*> full = {"{B96D755E-0319-4E92-A296-23436F46A1FC}",
                                                 "{EE0EB9DF-6F12-46CE-B53F-3F47B9C928E0}"};
      std::initializer_list<const char*> plain = {"{B96D755E-0319-4E92-A296-23436F46A1FC}"};
      // Without the second ID, QueryInterface refuses the newer interface, so the host sees an
      // older environment although the table is the same.
      Environment* environment = make<Environment>(environmentTable(), without10 ? plain : full);
      call(handler, 3, S_OK, environment);
      release(environment);
    }
    release(handler);
    release(options);
  });
  return S_OK;
}

// Answers S_OK only when no object made here is left. It does not include the front end's objects,
// which FakeRuntimeLiveObjects adds to its total.
__declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  return g_live.load() == 0 ? S_OK : S_FALSE;
}

// The pointer is good only until the log changes, so a test that wants to keep the text has to
// copy it.
const char* FakeRuntimeLog() {
  return g_log.c_str();
}

// Clears texts and switches only. Open controllers and the live count stay, so a leak from before
// a reset still shows.
void FakeRuntimeReset() {
  g_log.clear();
  g_script.clear();
  g_lastAnswer.clear();
}

void FakeRuntimeScript(const char* key, const char* value) {
  g_script[key] = value;
}

int FakeRuntimeLiveObjects() {
  return g_live.load() + fake_front_end::liveObjects();
}

const char* FakeRuntimeLastAnswer() {
  return g_lastAnswer.c_str();
}

// Calls the handlers directly, before returning, unlike navigations and completions, which wait in
// the message queue. The name is tried in turn as a key, a download, a host event and one of the
// events below; an unknown name does nothing.
void FakeRuntimeFire(const char* event, const wchar_t* argument) {
  const std::string name = event;
  const std::wstring text = argument != nullptr ? argument : L"";
  if (name == "key") {
    if (g_controller == nullptr) {
      return;
    }
    Args* args = make<Args>(keyTable());
    // The text is kind, key and repeat flag: "0,65,1" sets kind 0, key 65 and wasDown 1. Fields
    // missing at the end keep their 0.
    std::swscanf(text.c_str(), L"%d,%u,%d", &args->kind, &args->key, &args->wasDown);
    invokeAll(g_controller->keyHandlers, g_controller, args);
    g_lastAnswer = "handled=" + std::to_string(args->handled);
    release(args);
    return;
  }
  // Tried before the check for a web view, so these events do not depend on one being open.
  if (fake_runtime::fireDownloadEvent(name, text)) {
    return;
  }
  if (g_webview == nullptr) {
    return;
  }
  int hostSlot = 0;
  if (void* hostArgs = fake_runtime::hostEventArgs(name, text, &hostSlot, record)) {
    // Looking up a slot without handlers creates an empty list, so the event then reaches nobody.
    invokeAll(g_webview->handlers[hostSlot], g_webview, hostArgs);
    release(hostArgs);
    return;
  }
  Args* args = nullptr;
  int index = 0;
  if (name == "resource-request") {
    g_lastAnswer = fake_front_end::fireRequest(g_webview->handlers[55], g_webview, text);
    return;
  }
  if (name == "web-message") {
    args = make<Args>(webMessageTable());
    args->json = text;
    // The message claims to come from the address the view shows now, so a test picks the sender
    // by navigating first.
    args->uri = g_webview->source;
    index = 34;
  } else if (name == "new-window") {
    args = make<Args>(newWindowTable());
    args->uri = text;
    index = 44;
  } else if (name == "permission") {
    args = make<Args>(permissionTable(), {"{E61670BC-3DCE-4177-86D2-C629AE3CB6AC}"});
    // The argument has to begin with a number, since std::stoi throws otherwise.
    args->kind = std::stoi(text);
    index = 23;
  } else if (name == "process-failed") {
    args = emptyArgs();
    index = 25;
  } else {
    return;
  }
  invokeAll(g_webview->handlers[index], g_webview, args);
  // Taken before the release, which may delete the arguments. An event that no handler answered
  // gives "state=-1 saves=-1 handled=-1".
  g_lastAnswer = "state=" + std::to_string(args->state) + " saves=" + std::to_string(args->saves) +
                 " handled=" + std::to_string(args->handled);
  release(args);
}

// Fires at the first open controller created for this parent, and does nothing if there is none.
// FakeRuntimeFire works on the two globals, so they are pointed at that controller for the call
// and then set back, and later plain calls reach the same one as before.
void FakeRuntimeFireAt(HWND parent, const char* event, const wchar_t* argument) {
  const auto found = std::find_if(g_controllers.begin(), g_controllers.end(),
                                  [parent](const Controller* c) { return c->parent == parent; });
  if (found == g_controllers.end()) {
    return;
  }
  Controller* const current = g_controller;
  WebView* const currentView = g_webview;
  g_controller = *found;
  g_webview = (*found)->webview;
  FakeRuntimeFire(event, argument);
  g_controller = current;
  g_webview = currentView;
}

}  // extern "C"
