/*
 * Turns an argument count known only at run time into a call through a function pointer with
 * exactly that many word parameters, by picking a template instance from a table.
 */
#include "browser/webview2/edge/com_call.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pembrel::webview2 {

namespace {

// The comma expression has type Word for each index, so the pack expands to one Word parameter per
// argument.
template <std::size_t... I>
Word callWith(ComProc proc, const std::array<Word, 15>& words, std::index_sequence<I...>) {
  using Function = Word (*)(decltype(I, Word{})...);
  return reinterpret_cast<Function>(proc)(words[I]...);
}

template <std::size_t N>
Word callN(ComProc proc, const std::array<Word, 15>& words) {
  return callWith(proc, words, std::make_index_sequence<N>{});
}

}  // namespace

Word callProc(ComProc proc, const Word* args, std::size_t count) {
  if (count > 15) {
    std::fprintf(stderr, "too many arguments\n");
    std::abort();
  }
  std::array<Word, 15> words{};
  std::copy(args, args + count, words.begin());
  using Caller = Word (*)(ComProc, const std::array<Word, 15>&);
  // The position in the table is the argument count, so the order matters: count 3 runs callN<3>,
  // which passes words[0] to words[2].
  static constexpr Caller kCallers[] = {
      callN<0>, callN<1>, callN<2>,  callN<3>,  callN<4>,  callN<5>,  callN<6>,  callN<7>,
      callN<8>, callN<9>, callN<10>, callN<11>, callN<12>, callN<13>, callN<14>, callN<15>,
  };
  return kCallers[count](proc, words);
}

}  // namespace pembrel::webview2
