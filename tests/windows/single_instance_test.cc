// One running instance per identifier and user, over a named pipe: a second start hands its
// arguments to the first and ends; what is not a well-formed handover is dropped.
#include "shell/win/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/id.h"
#include "base/wide_text.h"

namespace pembrel::shell::win {
namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

// Handovers the running instance received, on its listening thread.
class Inbox {
 public:
  void put(Handover handover) {
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(handover));
    changed_.notify_all();
  }
  std::vector<Handover> waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kDeadline, [&] { return received_.size() >= count; });
    return received_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handover> received_;
};

// Starts the launch helper beside this test program and returns its exit code.
DWORD launch(const std::wstring& commandLine) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::filesystem::path helper =
      std::filesystem::path(self).parent_path() / L"instance_launch.exe";
  std::wstring line = L"\"" + helper.native() + L"\" " + commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(helper.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return 100;
  }
  ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(kDeadline.count() * 1000));
  DWORD code = 101;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

// Writes raw bytes into the instance pipe as a client would, and waits for the answer or the end.
// Opens the instance pipe as a second start does. The instance serves one client at a time and
// makes its next pipe only after the last client, so a busy or not yet remade pipe is waited for.
HANDLE openInstancePipe(const std::wstring& name) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    const DWORD error = ::GetLastError();
    if (pipe != INVALID_HANDLE_VALUE || std::chrono::steady_clock::now() > deadline) {
      return pipe;
    }
    if (error == ERROR_PIPE_BUSY) {
      ::WaitNamedPipeW(name.c_str(), 1000);
    } else if (error == ERROR_FILE_NOT_FOUND) {
      ::Sleep(10);
    } else {
      return pipe;
    }
  }
}

void sendRaw(const std::wstring& name, const std::string& bytes) {
  OwnedHandle pipe(openInstancePipe(name));
  ASSERT_TRUE(pipe.valid());
  DWORD moved = 0;
  ::WriteFile(pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr);
  char reply = 0;
  EXPECT_FALSE(::ReadFile(pipe.get(), &reply, 1, &moved, nullptr) && moved == 1)
      << "the running instance answered a malformed handover";
}

std::string framed(const std::string& text, std::size_t length) {
  std::string frame = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                       static_cast<char>(length >> 8), static_cast<char>(length)};
  return frame + text;
}

TEST(WindowsSingleInstance, ASecondStartHandsItsArgumentsToTheFirst) {
  const std::string id = "pembrel-test-" + newID();
  auto first = SingleInstance::claim(id);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first.value()->primary());
  Inbox inbox;
  first.value()->listen([&](Handover handover) { inbox.put(std::move(handover)); });

  const std::wstring wideID = toWide(id).value();
  EXPECT_EQ(launch(L"\"" + wideID + L"\" https://example.test/ \"two words\" \u00fcn\u00efcode"),
            0u);
  const std::vector<Handover> received = inbox.waitFor(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].arguments,
            (std::vector<std::string>{"https://example.test/", "two words", "\u00fcn\u00efcode"}));
  EXPECT_FALSE(received[0].workingFolder.empty());

  // Another identifier is another instance.
  EXPECT_EQ(launch(L"\"" + wideID + L"-other\""), 2u);
}

TEST(WindowsSingleInstance, MalformedHandoversAreDroppedAndTheNextOneIsServed) {
  const std::string id = "pembrel-test-" + newID();
  auto first = SingleInstance::claim(id);
  ASSERT_TRUE(first) << first.error().message();
  Inbox inbox;
  first.value()->listen([&](Handover handover) { inbox.put(std::move(handover)); });
  const std::wstring name = instancePipeName(id).value();

  sendRaw(name, framed("{\"arguments\": 1}", 16));
  sendRaw(name, framed("", kMaxHandoverBytes + 1));

  auto later = SingleInstance::claim(id);
  ASSERT_TRUE(later) << later.error().message();
  ASSERT_FALSE(later.value()->primary());
  const Handover sent{{"after"}, "C:\\"};
  ASSERT_TRUE(later.value()->handOver(sent));
  EXPECT_EQ(inbox.waitFor(1), std::vector<Handover>{sent});
}

}  // namespace
}  // namespace pembrel::shell::win
