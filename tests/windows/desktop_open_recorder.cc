// The program a desktop test registers as the handler of a file type or an address scheme: it
// writes the one argument the shell handed it as a line of the file named by
// PEMBREL_OPEN_RECORD, then counts up the semaphore named by PEMBREL_OPEN_SEMAPHORE, so the test
// knows when the shell's "open" action has arrived and what it carried.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  const wchar_t* record = ::_wgetenv(L"PEMBREL_OPEN_RECORD");
  const wchar_t* semaphoreName = ::_wgetenv(L"PEMBREL_OPEN_SEMAPHORE");
  if (record == nullptr || semaphoreName == nullptr) {
    return 2;
  }
  std::string line;
  for (int i = 1; i < argc; ++i) {
    line += (i > 1 ? "\t" : "") + pembrel::fromWide(argv[i]);
  }
  line += '\n';
  if (FILE* file = ::_wfopen(record, L"ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
  const HANDLE semaphore = ::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, semaphoreName);
  if (semaphore == nullptr) {
    return 3;
  }
  ::ReleaseSemaphore(semaphore, 1, nullptr);
  ::CloseHandle(semaphore);
  return 0;
}
