/*
 * Makes one process per user and identifier the running instance and lets later launches pass it
 * their command line over a named pipe. Claiming either creates the pipe, which makes the process
 * primary, or connects to the existing one. The primary then calls listen, whose thread serves one
 * launch at a time until destruction; a later launch calls handOver instead. A message is a
 * four-byte big-endian length and the encoded handover, answered by a single byte. Each end checks
 * that the other runs as the same user before any handover data is exchanged.
 */
#include "shell/win/single_instance.h"

#include <openssl/evp.h>
#include <sddl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "base/wide_text.h"

namespace pembrel::shell::win {

namespace {

constexpr std::uint8_t kAccepted = 1;
// How long either side waits for the other's bytes before it gives up.
constexpr DWORD kPeerTimeoutMs = 5000;
// How long a later launch retries while the running instance is busy or still starting.
constexpr std::chrono::seconds kConnectPatience{5};
constexpr DWORD kBufferBytes = 4096;

// Reads the thread's last error, so call it before anything else can overwrite that value.
Error systemError(const std::string& what) {
  return Error(what + ": " + systemMessage(::GetLastError()) + ".");
}

// The user a token or process runs as, as its SID bytes.
using Sid = std::vector<std::uint8_t>;

// Asks twice: the first call has no buffer and only reports the size needed. The SID lies inside
// that buffer, so its bytes are copied out to outlive it.
Result<Sid> userOfToken(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    return systemError("Could not read the user of a process");
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const std::uint8_t*>(sid);
  return Sid(bytes, bytes + ::GetLengthSid(sid));
}

Result<Sid> userOfProcess(DWORD processID) {
  OwnedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processID));
  HANDLE raw = nullptr;
  if (!process.valid() || !::OpenProcessToken(process.get(), TOKEN_QUERY, &raw)) {
    return systemError("Could not read the user of a process");
  }
  OwnedHandle token(raw);
  return userOfToken(token.get());
}

Result<Sid> currentUser() {
  return userOfProcess(::GetCurrentProcessId());
}

Result<std::wstring> sidText(const Sid& sid) {
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(const_cast<std::uint8_t*>(sid.data()), &text)) {
    return systemError("Could not read the current user");
  }
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

// Two digits per byte, high half first: 0xa7 becomes "a7", and a whole digest gives 64 characters.
std::string sha256Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0f];
  }
  return text;
}

// The access list of the pipe: the current user only, nobody else, nothing inherited.
class PipeSecurity {
 public:
  static Result<std::unique_ptr<PipeSecurity>> forUser(const Sid& user) {
    Result<std::wstring> sid = sidText(user);
    if (!sid) {
      return sid.error();
    }
    std::unique_ptr<PipeSecurity> security(new PipeSecurity());
    // P keeps inherited entries out, and the single entry allows (A) generic all access (GA) to
    // this SID. With no other entry, everyone else is refused.
    const std::wstring descriptor = L"D:P(A;;GA;;;" + sid.value() + L")";
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1,
                                                                &security->descriptor_, nullptr)) {
      return systemError("Could not restrict the instance pipe to this user");
    }
    security->attributes_.nLength = sizeof security->attributes_;
    security->attributes_.lpSecurityDescriptor = security->descriptor_;
    security->attributes_.bInheritHandle = FALSE;
    return security;
  }
  PipeSecurity(const PipeSecurity&) = delete;
  PipeSecurity& operator=(const PipeSecurity&) = delete;
  // The conversion call allocates the descriptor with LocalAlloc. `attributes_` points at it, so
  // this object must live until the pipe has been created.
  ~PipeSecurity() { ::LocalFree(descriptor_); }

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  PipeSecurity() = default;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Waits for overlapped I/O on `handle` until it completes, `stop` is set or the peer times
// out; what did not complete is cancelled. True when all `size` bytes moved.
bool transfer(HANDLE handle, bool reading, void* data, DWORD size, HANDLE stop) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  OwnedHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done.valid()) {
    return false;
  }
  while (size > 0) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    ::ResetEvent(done.get());
    const BOOL finished = reading ? ::ReadFile(handle, bytes, size, nullptr, &overlapped)
                                  : ::WriteFile(handle, bytes, size, nullptr, &overlapped);
    if (!finished && ::GetLastError() != ERROR_IO_PENDING) {
      return false;
    }
    const HANDLE waited[] = {done.get(), stop};
    const DWORD count = stop != nullptr ? 2 : 1;
    // When the I/O is already finished there is nothing to wait for. Otherwise only index 0, the
    // I/O event, counts as success; index 1 is `stop`. After cancelling, the code still waits for
    // the I/O to end, because the system may use `overlapped` and the buffer until then.
    if (!finished &&
        ::WaitForMultipleObjects(count, waited, FALSE, kPeerTimeoutMs) != WAIT_OBJECT_0) {
      ::CancelIoEx(handle, &overlapped);
      DWORD ignored = 0;
      ::GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
      return false;
    }
    DWORD moved = 0;
    if (!::GetOverlappedResult(handle, &overlapped, &moved, TRUE) || moved == 0) {
      return false;
    }
    bytes += moved;
    size -= moved;
  }
  return true;
}

// Compares the SID of the process at the other end with `user`. If that process cannot be
// identified or opened, the answer is false, so a failed lookup counts as a stranger.
bool peerIsUser(HANDLE pipe, bool peerIsServer, const Sid& user) {
  ULONG processID = 0;
  const BOOL known = peerIsServer ? ::GetNamedPipeServerProcessId(pipe, &processID)
                                  : ::GetNamedPipeClientProcessId(pipe, &processID);
  if (!known) {
    return false;
  }
  Result<Sid> peer = userOfProcess(processID);
  return peer && peer.value() == user;
}

}  // namespace

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    // The old handle moves into a local, which closes it at the end of this block once the new one
    // is in place.
    OwnedHandle old(release());
    handle_ = other.release();
  }
  return *this;
}

OwnedHandle::~OwnedHandle() {
  if (valid()) {
    ::CloseHandle(handle_);
  }
}

HANDLE OwnedHandle::release() {
  return std::exchange(handle_, nullptr);
}

// Both sides must derive the same name, so it depends only on the user and `id`. The newline
// separates the two parts, as a SID's text contains none. The first 32 of the 64 hex digits are
// kept, which is 128 bits.
Result<std::wstring> instancePipeName(const std::string& id) {
  Result<Sid> user = currentUser();
  if (!user) {
    return user.error();
  }
  Result<std::wstring> sid = sidText(user.value());
  if (!sid) {
    return sid.error();
  }
  // The identifier may be long and hold any characters; a digest of user and identifier names
  // the pipe, so two users' instances never meet.
  const std::string digest = sha256Hex(fromWide(sid.value()) + '\n' + id).substr(0, 32);
  return L"\\\\.\\pipe\\pembrel-" + std::wstring(digest.begin(), digest.end());
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::string& id) {
  Result<Sid> user = currentUser();
  if (!user) {
    return user.error();
  }
  Result<std::wstring> name = instancePipeName(id);
  if (!name) {
    return name.error();
  }
  Result<std::unique_ptr<PipeSecurity>> security = PipeSecurity::forUser(user.value());
  if (!security) {
    return security.error();
  }
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  instance->name_ = name.value();
  const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  // Each pass first tries to become the primary and then to connect. If the running instance exits
  // between passes, the next creation succeeds and this process takes over.
  for (;;) {
    // Only one process can create the first instance of a name: it is the running instance.
    OwnedHandle server(::CreateNamedPipeW(
        instance->name_.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kBufferBytes, kBufferBytes, 0, security.value()->attributes()));
    if (server.valid()) {
      instance->primary_ = true;
      instance->pipe_ = std::move(server);
      return instance;
    }
    // Someone else serves the name. SECURITY_IDENTIFICATION keeps a server from acting as us.
    OwnedHandle client(::CreateFileW(
        instance->name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (client.valid()) {
      // A wrong owner ends the claim at once, since retrying would not change who serves the name.
      if (!peerIsUser(client.get(), /*peerIsServer=*/true, user.value())) {
        return Error("The running Pembrel belongs to another user.");
      }
      instance->pipe_ = std::move(client);
      return instance;
    }
    // Busy with another launch, between two launches, or just gone: try again for a while.
    if (std::chrono::steady_clock::now() >= deadline) {
      return systemError("Pembrel is already running but does not answer");
    }
    if (::GetLastError() == ERROR_PIPE_BUSY) {
      ::WaitNamedPipeW(instance->name_.c_str(), 1000);
    } else {
      ::Sleep(50);
    }
  }
}

// The stop event must be set before joining, or the thread could wait for a launch forever.
// Joining also waits for a `received` call in progress, so that callback must not wait for the
// thread destroying this object.
SingleInstance::~SingleInstance() {
  if (thread_.joinable()) {
    ::SetEvent(stop_.get());
    thread_.join();
  }
}

// Does nothing on a later launch or when already listening. `received` runs on the listening
// thread, not on the caller's.
void SingleInstance::listen(std::function<void(Handover)> received) {
  if (!primary_ || thread_.joinable()) {
    return;
  }
  // Manual-reset, so once set it stays set and ends every later wait in serve and transfer.
  stop_ = OwnedHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop_.valid()) {
    return;
  }
  thread_ = std::thread([this, received = std::move(received)] { serve(received); });
}

void SingleInstance::serve(const std::function<void(Handover)>& received) {
  OwnedHandle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!connected.valid()) {
    return;
  }
  // The one pipe instance serves one launch at a time; the others wait for it.
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected.get();
    ::ResetEvent(connected.get());
    // ERROR_PIPE_CONNECTED means a launch connected before this call, for example between claim
    // and listen; it counts as ready.
    bool ready = ::ConnectNamedPipe(pipe_.get(), &overlapped) != 0 ||
                 ::GetLastError() == ERROR_PIPE_CONNECTED;
    if (!ready && ::GetLastError() == ERROR_IO_PENDING) {
      const HANDLE waited[] = {connected.get(), stop_.get()};
      // Both events are watched, so destruction can interrupt an idle wait. The cancelled connect
      // is waited out because `overlapped` lives on this stack frame.
      if (::WaitForMultipleObjects(2, waited, FALSE, INFINITE) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe_.get(), &overlapped);
        DWORD ignored = 0;
        ::GetOverlappedResult(pipe_.get(), &overlapped, &ignored, TRUE);
        return;
      }
      DWORD ignored = 0;
      ready = ::GetOverlappedResult(pipe_.get(), &overlapped, &ignored, FALSE) != 0;
    }
    if (ready) {
      answer(pipe_.get(), received);
    }
    ::DisconnectNamedPipe(pipe_.get());
    // A launch cut short by `stop` returns from answer like any other, so the event is checked
    // here before waiting for the next one. Disconnecting first frees the single pipe instance.
    if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) {
      return;
    }
  }
}

// Handles one connected launch. Each early return sends no reply, which the launch sees as a
// refusal once the pipe is disconnected.
void SingleInstance::answer(HANDLE pipe, const std::function<void(Handover)>& received) {
  Result<Sid> user = currentUser();
  if (!user || !peerIsUser(pipe, /*peerIsServer=*/false, user.value())) {
    return;
  }
  std::uint8_t prefix[4];
  if (!transfer(pipe, true, prefix, sizeof prefix, stop_.get())) {
    return;
  }
  // The bytes 0, 0, 1, 44 give 1 * 256 + 44 = 300. The limit is checked before the buffer is
  // allocated, so a bad prefix cannot demand a huge one.
  const std::size_t length = (std::size_t{prefix[0]} << 24) | (std::size_t{prefix[1]} << 16) |
                             (std::size_t{prefix[2]} << 8) | std::size_t{prefix[3]};
  if (length > kMaxHandoverBytes) {
    return;
  }
  std::string text(length, '\0');
  if (length > 0 && !transfer(pipe, true, text.data(), static_cast<DWORD>(length), stop_.get())) {
    return;
  }
  Result<Handover> handover = decodeHandover(text);
  if (!handover) {
    return;
  }
  // The reply follows the callback, so an accepted launch has really been delivered. The launch
  // waits at most kPeerTimeoutMs for it, so `received` should return quickly.
  received(std::move(handover.value()));
  std::uint8_t reply = kAccepted;
  if (transfer(pipe, false, &reply, 1, stop_.get())) {
    // Disconnecting drops unread bytes: wait (bounded) until the launch has read the answer
    // and closed its end.
    std::uint8_t ignored = 0;
    // The launch sends nothing more, so this read normally ends by failing when the other end
    // closes; its result does not matter.
    transfer(pipe, true, &ignored, 1, stop_.get());
  }
}

// Needs the connected client end from claim, so it fails on the primary. It blocks for at most the
// peer timeout per transfer round, with no stop event to cut it short.
Status SingleInstance::handOver(const Handover& handover) {
  const Error unanswered("Pembrel is already running but did not take this launch.");
  if (primary_ || !pipe_.valid()) {
    return unanswered;
  }
  const std::string text = encodeHandover(handover);
  // The same limit as in answer, checked here so the user gets a specific error instead of a
  // silent disconnect.
  if (text.size() > kMaxHandoverBytes) {
    return Error("The command line is too long to hand to the running Pembrel.");
  }
  std::uint8_t prefix[4] = {
      static_cast<std::uint8_t>(text.size() >> 24), static_cast<std::uint8_t>(text.size() >> 16),
      static_cast<std::uint8_t>(text.size() >> 8), static_cast<std::uint8_t>(text.size())};
  std::string message(reinterpret_cast<const char*>(prefix), sizeof prefix);
  message += text;
  std::uint8_t reply = 0;
  // Prefix and text go out together, then one byte is awaited. A timeout, a closed pipe or any
  // value but kAccepted means the launch was not taken.
  if (!transfer(pipe_.get(), false, message.data(), static_cast<DWORD>(message.size()), nullptr) ||
      !transfer(pipe_.get(), true, &reply, 1, nullptr) || reply != kAccepted) {
    return unanswered;
  }
  return {};
}

}  // namespace pembrel::shell::win
