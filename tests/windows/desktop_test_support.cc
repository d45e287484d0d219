/*
 * Registers a recorder program under HKEY_CLASSES_ROOT as the handler of one scheme and one
 * extension, and gathers what the shell hands it. The semaphore and the record file are named
 * through environment variables that the recorder reads. It writes its line before it releases the
 * semaphore, so counting releases first makes the file complete enough to read. Separate helpers
 * run a program with its output piped back and put an environment variable back to its earlier
 * value.
 */
#include "desktop_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "base/command_line_windows.h"
#include "base/wide_text.h"

namespace pembrel::shell::win::testing {

namespace fs = std::filesystem;

namespace {

// Long enough for Wine to start a program on a loaded machine; the wait ends as soon as it ran.
constexpr DWORD kDeadlineMs = 60000;

constexpr const wchar_t* kFileClass = L"PembrelTestRecordedFile";

// Returns void because ASSERT_EQ needs that. A failure leaves only this function, so the
// constructor goes on with its remaining entries.
void setString(const std::wstring& key, const wchar_t* name, const std::wstring& data) {
  const LSTATUS status =
      ::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, data.c_str(),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  ASSERT_EQ(status, ERROR_SUCCESS) << "registering the test handler at " << fromWide(key);
}

}  // namespace

fs::path besideTest(const std::wstring& name) {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, length)).parent_path() / name;
}

OpenRecorder::OpenRecorder(const std::wstring& scheme, const std::wstring& extension)
    : scheme_(scheme), extension_(extension) {
  // The process ID keeps the semaphores of test programs running at the same time apart.
  const std::wstring semaphoreName =
      L"Local\\pembrel-desktop-test-" + std::to_wstring(::GetCurrentProcessId());
  semaphore_ = ::CreateSemaphoreW(nullptr, 0, 1000, semaphoreName.c_str());
  ::_wputenv_s(L"PEMBREL_OPEN_SEMAPHORE", semaphoreName.c_str());
  ::_wputenv_s(L"PEMBREL_OPEN_RECORD", (folder_ / L"opened.txt").c_str());

  std::wstring command;
  appendArgument(command, besideTest(L"desktop_open_recorder.exe").native(), Quoting::kAlways);
  command += L" \"%1\"";
  setString(scheme_, nullptr, L"URL:" + scheme_);
  setString(scheme_, L"URL Protocol", L"");
  setString(scheme_ + L"\\shell\\open\\command", nullptr, command);
  // Files are found in two steps: the extension's key names the class, and the class's key holds
  // the command.
  setString(extension_, nullptr, kFileClass);
  setString(std::wstring(kFileClass) + L"\\shell\\open\\command", nullptr, command);
}

OpenRecorder::~OpenRecorder() {
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, scheme_.c_str());
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, extension_.c_str());
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kFileClass);
  if (semaphore_ != nullptr) {
    ::CloseHandle(semaphore_);
  }
}

std::vector<std::string> OpenRecorder::waitForOpens(int count) {
  // seen_ lasts across calls, so `count` is a running total: after waitForOpens(1),
  // waitForOpens(2) waits for one more run. A timeout ends the wait with a test failure, and the
  // lines recorded so far are still returned.
  for (; seen_ < count; ++seen_) {
    if (::WaitForSingleObject(semaphore_, kDeadlineMs) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the shell started the handler " << seen_ << " times, not " << count;
      break;
    }
  }
  std::ifstream input(folder_ / L"opened.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(input, line);) {
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string outputOf(const std::wstring& commandLine) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    ADD_FAILURE() << "no pipe for the program's output";
    return {};
  }
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets a copy of its own.
  std::wstring line = commandLine;
  const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  ::CloseHandle(writeEnd);
  std::string output;
  if (started) {
    char buffer[4096];
    DWORD read = 0;
    // The output is read before the process is waited for, because a program that fills the pipe
    // would otherwise block for good. The loop ends once the last write end is closed, which is
    // why this process closes its own first.
    while (::ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) {
      output.append(buffer, read);
    }
    ::WaitForSingleObject(process.hProcess, kDeadlineMs);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "the program did not start";
  }
  ::CloseHandle(readEnd);
  return output;
}

ScopedVariable::ScopedVariable(const std::wstring& name, const wchar_t* value) : name_(name) {
  if (const wchar_t* old = ::_wgetenv(name.c_str())) {
    had_ = true;
    old_ = old;
  }
  // An empty value removes the variable.
  ::_wputenv_s(name.c_str(), value ? value : L"");
}

ScopedVariable::~ScopedVariable() {
  ::_wputenv_s(name_.c_str(), had_ ? old_.c_str() : L"");
}

}  // namespace pembrel::shell::win::testing
