/*
 * Checks the COM plumbing mostly by calling vtable slots by number, where 0 is QueryInterface, 1
 * AddRef, 2 Release and an interface's own methods start at 3. The first tests play the runtime
 * and call objects the program hands out: options, completion callbacks and, further down, native
 * handlers. Others go the opposite way, through RawCOM and a typed wrapper into a small hand-built
 * object with scripted answers. Live-object counts are compared with a count taken at the start of
 * the test, not with fixed numbers.
 */
#include <gtest/gtest.h>
#include <objbase.h>

#include "browser/webview2/combridge/combridge.h"
#include "browser/webview2/combridge/completion_handlers.h"
#include "browser/webview2/edge/com_call.h"
#include "browser/webview2/edge/interfaces.h"
#include "browser/webview2/edge/native_handler.h"
#include "browser/webview2/edge/raw_com.h"
#include "browser/webview2/edge/windows_guid.h"
#include "browser/webview2/loader/environment_options.h"

namespace pembrel::webview2 {
namespace {

::GUID iid(const char* text) {
  // The text must be a well-formed identifier, as the parsed result is dereferenced directly.
  return toWindowsGuid(*NewGUID(text));
}

const ::GUID kOptions = iid("{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}");
const ::GUID kOptions2 = iid("{FF85C98A-1BA7-4A6B-90C8-2B752C89E9E2}");
const ::GUID kOptions6 = iid("{57d29cc3-c84f-42a0-b0e2-effbd5e179de}");
const ::GUID kUnknown = toWindowsGuid(kIUnknownGUID);
const ::GUID kUnrelated = iid("{49511172-CC67-4BCA-9923-137112F4C4CC}");

HRESULT queryInterface(void* object, const ::GUID* requested, void** out) {
  return callSlot(object, 0, requested, out);
}

TEST(ComObjectBridge, AllInterfacesOfAnObjectShareOneCount) {
  EnvironmentOptions options;
  options.areBrowserExtensionsEnabled = true;
  std::unique_ptr<combridge::ComObject> object = newEnvironmentOptionsObject(options);
  // Ref lends the pointer without adding a reference: the count below is still the creator's 1.
  void* main = object->Ref();
  // The object already exists and is included in this count, hence the expected liveBefore - 1
  // after Close.
  const std::size_t liveBefore = combridge::liveObjects();
  EXPECT_EQ(combridge::referenceCount(main), 1);

  void* second = nullptr;
  ASSERT_EQ(queryInterface(main, &kOptions2, &second), S_OK);
  ASSERT_NE(second, nullptr);
  // Each interface has its own pointer, yet both lead to one shared count.
  EXPECT_NE(second, main);
  EXPECT_EQ(combridge::referenceCount(main), 2);

  // Each interface pointer routes to its own methods: slot 3 of Options6 reads the extensions
  // flag, slot 3 of Options2 the exclusive-access flag.
  void* sixth = nullptr;
  ASSERT_EQ(queryInterface(second, &kOptions6, &sixth), S_OK);
  // Both flags start as the opposite of the expected answer, so a getter that wrote nothing would
  // fail the test.
  BOOL extensions = FALSE;
  BOOL exclusive = TRUE;
  EXPECT_EQ(callSlot(sixth, 3, &extensions), S_OK);
  EXPECT_EQ(callSlot(second, 3, &exclusive), S_OK);
  EXPECT_TRUE(extensions);
  EXPECT_FALSE(exclusive);
  EXPECT_EQ(callSlot(sixth, 4, FALSE), S_FALSE);  // the runtime cannot change an option
  EXPECT_EQ(combridge::referenceCount(main), 3);

  void* unknownFromSecond = nullptr;
  // COM requires every interface to be reachable from every other; going from the second through
  // IUnknown must lead back to the very first pointer.
  ASSERT_EQ(queryInterface(second, &kUnknown, &unknownFromSecond), S_OK);
  void* backToMain = nullptr;
  ASSERT_EQ(queryInterface(unknownFromSecond, &kOptions, &backToMain), S_OK);
  EXPECT_EQ(backToMain, main);
  // Five is the creator's reference plus one for each of the four successful queries.
  EXPECT_EQ(combridge::referenceCount(main), 5);

  // Releasing through any of the pointers lowers the common count, leaving the creator's reference
  // for Close to drop.
  for (void* pointer : {second, sixth, unknownFromSecond, backToMain}) {
    callSlot(pointer, 2);
  }
  EXPECT_EQ(combridge::referenceCount(main), 1);
  EXPECT_EQ(combridge::liveObjects(), liveBefore);
  object->Close();
  EXPECT_EQ(combridge::liveObjects(), liveBefore - 1);
}

TEST(ComObjectBridge, QueryInterfaceRefusesMissingArgumentsAndUnknownInterfaces) {
  std::unique_ptr<combridge::ComObject> object = newEnvironmentOptionsObject({});
  void* main = object->Ref();
  // Starting with a non-null value shows that a refused query really clears the output.
  void* out = &out;
  EXPECT_EQ(queryInterface(main, nullptr, &out), E_INVALIDARG);
  EXPECT_EQ(queryInterface(main, &kOptions2, nullptr), E_INVALIDARG);
  EXPECT_EQ(queryInterface(main, &kUnrelated, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Refused queries must not leave a reference behind.
  EXPECT_EQ(combridge::referenceCount(main), 1);
}

TEST(ComObjectBridge, ClosingTwiceReleasesOnceAndTheRuntimesReferenceKeepsTheObject) {
  const std::size_t liveBefore = combridge::liveObjects();
  std::unique_ptr<combridge::ComObject> object = newEnvironmentOptionsObject({});
  void* main = object->Ref();
  callSlot(main, 1);  // the runtime keeps the object
  object->Close();
  object->Close();
  // The count goes from 2 to 1 at the first Close and stays there at the second. The pointer
  // remains usable only because of the reference added above.
  EXPECT_EQ(combridge::referenceCount(main), 1);
  wchar_t* target = nullptr;
  ASSERT_EQ(callSlot(main, 7, &target), S_OK);
  ASSERT_NE(target, nullptr);
  EXPECT_STREQ(target, L"86.0.616.0");
  // The getter's text is allocated for the caller, who has to free it with the COM allocator.
  CoTaskMemFree(target);
  EXPECT_EQ(callSlot(main, 2), 0);
  EXPECT_EQ(combridge::liveObjects(), liveBefore);
}

TEST(ComObjectBridge, CompletionObjectsRouteInvokeToTheirCallback) {
  HRESULT seenCode = S_OK;
  std::wstring seenText;
  std::unique_ptr<combridge::ComObject> completion =
      newDevToolsCompletedHandler([&](HRESULT code, void* result) -> HRESULT {
        seenCode = code;
        seenText = static_cast<const wchar_t*>(result);
        return S_OK;
      });
  const ::GUID own = iid("{5c4889f0-5ef6-4c5a-952c-d8f1b92d0574}");
  void* same = nullptr;
  ASSERT_EQ(queryInterface(completion->Ref(), &own, &same), S_OK);
  // The code passed in and the callback's return value differ on purpose: E_ABORT must arrive
  // inside while S_OK comes back out.
  EXPECT_EQ(callSlot(same, 3, E_ABORT, L"{\"x\":1}"), S_OK);
  EXPECT_EQ(seenCode, E_ABORT);
  EXPECT_EQ(seenText, L"{\"x\":1}");
  callSlot(same, 2);
}

// A COM object of the test's own whose getters answer as scripted.
struct ScriptedObject {
  void* vtbl;
  HRESULT answer;
  const wchar_t* text;
};

HRESULT STDMETHODCALLTYPE scriptedQuery(ScriptedObject*, const ::GUID*, void** out) {
  *out = nullptr;
  return E_NOINTERFACE;
}
// Serves as both AddRef and Release. The objects live on the stack, so there is nothing to count
// or delete.
ULONG STDMETHODCALLTYPE scriptedCount(ScriptedObject*) {
  return 1;
}
HRESULT STDMETHODCALLTYPE scriptedText(ScriptedObject* self, wchar_t** out) {
  if (self->text == nullptr) {
    *out = nullptr;
  } else {
    // The terminator is included: "text" needs 5 characters, or 10 bytes. The copy uses the COM
    // allocator because the caller takes ownership.
    const std::size_t bytes = (wcslen(self->text) + 1) * sizeof(wchar_t);
    *out = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    memcpy(*out, self->text, bytes);
  }
  return self->answer;
}
HRESULT STDMETHODCALLTYPE scriptedFlag(ScriptedObject* self, BOOL) {
  return self->answer;
}

// Positions are the slot numbers used by the tests: 0 query, 1 and 2 counting, 3 the text getter,
// 4 to 6 the flag setter.
void* const kScriptedTable[] = {
    reinterpret_cast<void*>(&scriptedQuery), reinterpret_cast<void*>(&scriptedCount),
    reinterpret_cast<void*>(&scriptedCount), reinterpret_cast<void*>(&scriptedText),
    reinterpret_cast<void*>(&scriptedFlag),  reinterpret_cast<void*>(&scriptedFlag),
    reinterpret_cast<void*>(&scriptedFlag),
};

TEST(RawCalls, NonNegativeResultsSucceedAndNegativeOnesNameTheCode) {
  // S_FALSE is 1, so it counts as success for raw calls, including the text read.
  ScriptedObject object{const_cast<void**>(kScriptedTable), S_FALSE, L"text"};
  const RawCOM raw(&object);
  EXPECT_TRUE(raw.Call(4, {1}).ok());
  Result<std::string> text = raw.String(3);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "text");

  // A null text with a successful code reads as an empty string, not as an error.
  object.text = nullptr;
  object.answer = S_OK;
  text = raw.String(3);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "");

  object.answer = E_NOINTERFACE;
  Status failed = raw.Call(4, {1});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "WebView2 HRESULT 0x80004002");
  // The table has seven entries, so this slot number must be refused without looking it up.
  EXPECT_FALSE(raw.Call(128).ok());
}

TEST(RawCalls, TextsWithNulAndBadIdentifiersNeverReachTheObject) {
  ScriptedObject object{const_cast<void**>(kScriptedTable), S_OK, nullptr};
  const RawCOM raw(&object);
  // Slot 5 would answer S_OK, so the failures of SetString and Observe can only come from checks
  // made before the call.
  EXPECT_FALSE(raw.SetString(5, std::string("a\0b", 3)).ok());
  EXPECT_FALSE(raw.Query("not an identifier").ok());
  EXPECT_FALSE(raw.Observe(5, "{1234}", [](Word, void*) {}).ok());
}

TEST(TypedCalls, SFalseIsAnErrorThroughTheTypedWrapper) {
  ScriptedObject object{const_cast<void**>(kScriptedTable), S_FALSE, nullptr};
  // The test's object stands in for the runtime's: only its address crosses into the wrapper.
  void* const pointer = &object;
  auto* settings = static_cast<ICoreWebView2Settings*>(pointer);
  // The typed setter and the raw call below both use slot 6 and get S_FALSE; the wrapper accepts
  // only S_OK, while RawCOM accepts any non-negative code.
  Status typed = settings->put_IsWebMessageEnabled(false);
  EXPECT_FALSE(typed.ok());
  EXPECT_TRUE(RawCOM(&object).Call(6, {0}).ok());
  // A version query on an object without the later interface gives none.
  EXPECT_EQ(static_cast<ICoreWebView2Controller*>(pointer)->GetICoreWebView2Controller3(), nullptr);
}

TEST(NativeHandlers, AnswerForTheirOwnInterfaceAndLiveUntilTheLastRelease) {
  const std::size_t liveBefore = liveNativeHandlers();
  int invoked = 0;
  // The handler is born with one reference, owned by the caller. Adding the code to a counter
  // later shows both its value and that the callback ran once.
  NativeHandler* handler = NewNativeHandler("49511172-cc67-4bca-9923-137112f4c4cc",
                                            [&](Word code, void*) { invoked += int(code); });
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(liveNativeHandlers(), liveBefore + 1);

  void* out = &out;
  // The error codes differ from those of the bridge objects: a missing identifier is E_NOINTERFACE
  // and a missing output E_POINTER, where the bridge says E_INVALIDARG.
  EXPECT_EQ(queryInterface(handler, nullptr, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(queryInterface(handler, &kUnrelated, nullptr), E_POINTER);
  EXPECT_EQ(queryInterface(handler, &kOptions, &out), E_NOINTERFACE);
  EXPECT_EQ(queryInterface(handler, &kUnrelated, &out), S_OK);  // its own identifier
  EXPECT_EQ(out, handler);
  EXPECT_EQ(queryInterface(handler, &kUnknown, &out), S_OK);
  // The first reference plus two successful queries make three; the refused ones added none.
  EXPECT_EQ(handler->refs.load(), 3);

  // The creator lets go right after handing it over; the engine's references keep it alive.
  EXPECT_EQ(Release(handler), 2);
  EXPECT_EQ(callSlot(handler, 3, Word{7}, nullptr), S_OK);
  EXPECT_EQ(invoked, 7);
  EXPECT_EQ(callSlot(handler, 2), 1);
  EXPECT_EQ(liveNativeHandlers(), liveBefore + 1);
  // The last release destroys the handler, so the pointer must not be used from here on.
  EXPECT_EQ(callSlot(handler, 2), 0);
  EXPECT_EQ(liveNativeHandlers(), liveBefore);
}

TEST(NativeCalls, PassEveryWordInOrder) {
  using Sum = Word (*)(Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word,
                       Word, Word);
  // Each word has its own weight, so with all words 1 the sum is 1 + 2 + ... + 15 = 120, and a
  // lost word would lower it by its weight. On 64-bit Windows only the first four travel in
  // registers, so the stack is covered too.
  Sum weighted = [](Word a, Word b, Word c, Word d, Word e, Word f, Word g, Word h, Word i, Word j,
                    Word k, Word l, Word m, Word n, Word o) -> Word {
    return a * 1 + b * 2 + c * 3 + d * 4 + e * 5 + f * 6 + g * 7 + h * 8 + i * 9 + j * 10 + k * 11 +
           l * 12 + m * 13 + n * 14 + o * 15;
  };
  EXPECT_EQ(
      callProc(reinterpret_cast<ComProc>(weighted), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
      Word{120});
  using Two = Word (*)(Word, Word);
  // Subtraction depends on the order: 10 - 3 gives 7, while swapped words would not.
  Two difference = [](Word a, Word b) -> Word { return a - b; };
  EXPECT_EQ(callProc(reinterpret_cast<ComProc>(difference), {10, 3}), Word{7});
}

}  // namespace
}  // namespace pembrel::webview2
