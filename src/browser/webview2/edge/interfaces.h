/*
 * Gives typed methods to raw interface pointers. Each method hands its slot number and arguments
 * to call(), which dispatches through the object's own table and turns the HRESULT into a Status.
 * Later interface versions derive from earlier ones, because their tables begin with the same
 * entries, and are obtained through query(). A slot number or argument type that differs from the
 * runtime's table still compiles, but calls the wrong function or passes it wrong data.
 */
#pragma once

// The WebView2 interfaces the view wrapper calls by type, declared from their function tables:
// one record per interface pointer (the record's address is the pointer), one member function
// per method that the browser calls. Slot numbers count IUnknown's three entries. Any non-zero
// HRESULT, S_FALSE included, is an error whose text is Windows' message for the code.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "browser/webview2/edge/com_call.h"

namespace pembrel::webview2 {

using EventRegistrationToken = std::int64_t;

// Key state of an accelerator key event.
struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {
  // The runtime fills this record through get_PhysicalKeyStatus, so the order and widths are
  // fixed: six four-byte members, 24 bytes in all.
  std::uint32_t RepeatCount;
  std::uint32_t ScanCode;
  BOOL IsExtendedKey;
  BOOL IsMenuKeyDown;
  BOOL WasKeyDown;
  BOOL IsKeyReleased;
};

// A colour, packed into one word for the runtime with A in the lowest byte.
struct COREWEBVIEW2_COLOR {
  // The member order is the packing: A=255, R=1, G=2, B=3 reads as the little-endian word
  // 0x030201FF.
  std::uint8_t A;
  std::uint8_t R;
  std::uint8_t G;
  std::uint8_t B;
};

inline constexpr int kBoundsModeUseRawPixels = 0;
inline constexpr int kMoveFocusReasonProgrammatic = 0;
// A key pressed while Alt is held arrives as the system kind, so a test for key presses has to
// accept both.
inline constexpr int kKeyEventKindKeyDown = 0;
inline constexpr int kKeyEventKindSystemKeyDown = 2;

// The error of a typed call: Windows' message for a non-zero code.
Status typedResult(HRESULT code);

// The base of every interface record.
struct ComInterface {
  // Must stay at offset zero, since slotOf() reads the table pointer from the start of the object.
  // The derived records add no data of their own.
  void* vtbl;

  void* self() { return this; }
  std::uint32_t AddRef() { return static_cast<std::uint32_t>(callSlot(self(), 1)); }
  std::uint32_t Release() { return static_cast<std::uint32_t>(callSlot(self(), 2)); }

 protected:
  // The deduced argument types become the parameter types of the called function pointer, so each
  // wrapper must pass exactly what its table entry takes. A double, for example, travels as a
  // double and not as a word.
  template <typename... Args>
  Status call(int slot, Args... args) {
    return typedResult(callSlot(self(), slot, args...));
  }
  // QueryInterface for a later interface: the result, or null when the object lacks it.
  template <typename T>
  T* query(const ::GUID& iid) {
    // The HRESULT is dropped, because a result that is still null already tells of failure. A
    // non-null result carries its own reference, which the caller must release.
    void* result = nullptr;
    callSlot(self(), 0, &iid, &result);
    return static_cast<T*>(result);
  }
};

struct ICoreWebView2Settings : ComInterface {
  // BOOL is four bytes wide. Passing the bool itself would make call() deduce a one-byte parameter
  // that does not match the table entry.
  Status put_IsWebMessageEnabled(bool enabled) { return call(6, BOOL{enabled}); }
  Status put_IsStatusBarEnabled(bool enabled) { return call(10, BOOL{enabled}); }
  Status put_AreDevToolsEnabled(bool enabled) { return call(12, BOOL{enabled}); }
  Status put_AreDefaultContextMenusEnabled(bool enabled) { return call(14, BOOL{enabled}); }
  Status put_AreHostObjectsAllowed(bool enabled) { return call(16, BOOL{enabled}); }
};

// Declared ahead because the base record returns a pointer to it, while its definition needs the
// complete base.
struct ICoreWebView2_11;

struct ICoreWebView2 : ComInterface {
  Status get_Settings(ICoreWebView2Settings** settings) { return call(3, settings); }
  // Handlers are untyped here and below, so the compiler cannot check that one fits its event. The
  // object must begin with a handler table pointer, as ViewHandler and NativeHandler do.
  Status add_NavigationStarting(void* handler, EventRegistrationToken* token) {
    return call(7, handler, token);
  }
  Status add_NavigationCompleted(void* handler, EventRegistrationToken* token) {
    return call(15, handler, token);
  }
  Status add_PermissionRequested(void* handler, EventRegistrationToken* token) {
    return call(23, handler, token);
  }
  Status add_ProcessFailed(void* handler, EventRegistrationToken* token) {
    return call(25, handler, token);
  }
  Status AddScriptToExecuteOnDocumentCreated(const wchar_t* script, void* handler) {
    return call(27, script, handler);
  }
  Status add_WebMessageReceived(void* handler, EventRegistrationToken* token) {
    return call(34, handler, token);
  }
  Status CallDevToolsProtocolMethod(const wchar_t* method, const wchar_t* parameters,
                                    void* handler) {
    return call(36, method, parameters, handler);
  }
  Status add_ContainsFullScreenElementChanged(void* handler, EventRegistrationToken* token) {
    return call(52, handler, token);
  }
  Status add_WebResourceRequested(void* handler, EventRegistrationToken* token) {
    return call(55, handler, token);
  }
  ICoreWebView2_11* GetICoreWebView2_11();
};

// The inherited wrappers keep their slots on this pointer; the session variant comes far behind
// them, at 99.
struct ICoreWebView2_11 : ICoreWebView2 {
  Status CallDevToolsProtocolMethodForSession(const wchar_t* session, const wchar_t* method,
                                              const wchar_t* parameters, void* handler) {
    return call(99, session, method, parameters, handler);
  }
};

struct ICoreWebView2Controller3;

struct ICoreWebView2Controller : ComInterface {
  Status put_IsVisible(bool visible) { return call(4, BOOL{visible}); }
  // The RECT goes by value, and its type reaches the function pointer so that the compiler applies
  // the platform's convention for structures.
  Status put_Bounds(RECT bounds) { return call(6, bounds); }
  Status put_ZoomFactor(double factor) { return call(8, factor); }
  Status MoveFocus(int reason) { return call(12, reason); }
  Status add_AcceleratorKeyPressed(void* handler, EventRegistrationToken* token) {
    return call(19, handler, token);
  }
  Status NotifyParentWindowPositionChanged() { return call(23); }
  // Shuts the view down but gives up no reference; the caller still has to Release the controller.
  Status Close() { return call(24); }
  // The web view comes with a reference of its own, which the caller must release.
  Status get_CoreWebView2(ICoreWebView2** webview) { return call(25, webview); }
  ICoreWebView2Controller3* GetICoreWebView2Controller3();
};

struct ICoreWebView2Controller3 : ICoreWebView2Controller {
  Status put_BoundsMode(int mode) { return call(35, mode); }
};

struct ICoreWebView2Environment : ComInterface {
  // Success only means that creation has started. The controller, or the failure, arrives later
  // through the handler.
  Status CreateCoreWebView2Controller(HWND parent, void* handler) {
    return call(3, parent, handler);
  }
};

struct ICoreWebView2NavigationCompletedEventArgs : ComInterface {
  // The cell must be a four-byte BOOL, because the runtime would write past the end of a bool.
  Status get_IsSuccess(BOOL* success) { return call(3, success); }
};

struct ICoreWebView2AcceleratorKeyPressedEventArgs : ComInterface {
  Status get_KeyEventKind(int* kind) { return call(3, kind); }
  Status get_VirtualKey(std::uint32_t* key) { return call(4, key); }
  Status get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) { return call(6, status); }
  Status put_Handled(bool handled) { return call(8, BOOL{handled}); }
};

struct ICoreWebView2PermissionRequestedEventArgs : ComInterface {
  Status get_PermissionKind(int* kind) { return call(4, kind); }
  // Takes one of the kPermissionState numbers.
  Status put_State(int state) { return call(7, state); }
};

struct ICoreWebView2WebResourceRequestedEventArgs : ComInterface {
  // The request is handed over untyped and with a reference, so the caller must release it.
  Status get_Request(void** request) { return call(3, request); }
};

struct ICoreWebView2ProcessFailedEventArgs : ComInterface {};

// Interface identifiers the typed wrappers query.
inline constexpr ::GUID kIID_ICoreWebView2Controller3 = {
    0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
inline constexpr ::GUID kIID_ICoreWebView2_11 = {
    0x0BE78E56, 0xC193, 0x4051, {0xB9, 0x43, 0x23, 0xB4, 0x60, 0xC0, 0x8B, 0xDB}};
inline constexpr ::GUID kIID_ICoreWebView2Environment = {
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};

// Defined down here because the identifier has to be declared first. A runtime without this
// interface gives null, so callers test the pointer before use and release it afterwards.
inline ICoreWebView2_11* ICoreWebView2::GetICoreWebView2_11() {
  return query<ICoreWebView2_11>(kIID_ICoreWebView2_11);
}

inline ICoreWebView2Controller3* ICoreWebView2Controller::GetICoreWebView2Controller3() {
  return query<ICoreWebView2Controller3>(kIID_ICoreWebView2Controller3);
}

}  // namespace pembrel::webview2
