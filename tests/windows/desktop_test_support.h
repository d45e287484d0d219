#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extension/temp_folder.h"

// What the desktop integration tests share: a handler that records what the Windows shell
// opens, a program run with its output read, and an environment variable set for one test.
namespace pembrel::shell::win::testing {

// A program built beside the running test.
std::filesystem::path besideTest(const std::wstring& name);

// Registers desktop_open_recorder as the "open" handler of `scheme` addresses and of files
// ending in `extension`, in this test run's own Wine prefix, and collects what it is handed.
class OpenRecorder {
 public:
  OpenRecorder(const std::wstring& scheme, const std::wstring& extension);
  OpenRecorder(const OpenRecorder&) = delete;
  OpenRecorder& operator=(const OpenRecorder&) = delete;
  ~OpenRecorder();

  // Waits until the handler has run `count` times in all (up to a deadline) and answers the
  // argument lines it recorded, sorted: the shell starts each handler as its own process, so
  // the order in which they write is the system's, not the order of the opens.
  std::vector<std::string> waitForOpens(int count);

 private:
  extension::testing::TempFolder folder_;
  std::wstring scheme_;
  std::wstring extension_;
  HANDLE semaphore_ = nullptr;
  int seen_ = 0;
};

// Runs `commandLine` (program first), waits for it and answers what it wrote to its output.
std::string outputOf(const std::wstring& commandLine);

// Sets an environment variable for the lifetime of the object (none: unset); the old value
// comes back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const std::wstring& name, const wchar_t* value);
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable();

 private:
  std::wstring name_;
  bool had_ = false;
  std::wstring old_;
};

}  // namespace pembrel::shell::win::testing
