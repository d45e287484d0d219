#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace pembrel::webview2 {

// A machine word as native calls take it.
using Word = std::uintptr_t;

// A native function: one entry of a COM function table.
using ComProc = void*;

// Calls `proc` with 0 to 15 word arguments and returns its result word. More is a programming
// error that ends the process ("too many arguments"). Only integer and pointer arguments travel
// this way; typed wrappers call with the method's own types (a double goes in a floating-point
// register, which a word cannot reach).
Word callProc(ComProc proc, const Word* args, std::size_t count);
inline Word callProc(ComProc proc, std::initializer_list<Word> args) {
  return callProc(proc, args.begin(), args.size());
}

// The table entry `slot` of a COM interface pointer.
inline ComProc slotOf(void* object, int slot) {
  return (*static_cast<ComProc**>(object))[slot];
}

// Calls slot `slot` of `object` with the object first and then `args`, with their own types.
template <typename... Args>
HRESULT callSlot(void* object, int slot, Args... args) {
  using Method = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
  return reinterpret_cast<Method>(slotOf(object, slot))(object, args...);
}

}  // namespace pembrel::webview2
