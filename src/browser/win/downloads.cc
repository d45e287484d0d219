// Downloads: the engine fetches the file; the host picks the target in the download folder
// (numbered when the name is taken), follows progress and state, and reports each change.
#include <chrono>

#include "base/files.h"
#include "base/wide_text.h"
#include "browser/download_target.h"
#include "browser/win/win_host.h"

namespace pembrel::browser::win {

namespace {

using webview2::RawCOM;
using webview2::Word;

constexpr const char* kBytesReceivedHandler = "{828E8AB6-D94C-4264-9CEF-5217170D6251}";
constexpr const char* kStateChangedHandler = "{81336594-7EDE-4BA9-BF71-ACF0A95B58DD}";
// COREWEBVIEW2_DOWNLOAD_STATE
constexpr std::int32_t kInterrupted = 1;
constexpr std::int32_t kCompleted = 2;

// The result keys downloads_ and goes out as DownloadID in each report, so CancelDownload finds a
// record only by this exact text.
std::string newDownloadID() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return "download-" +
         std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// Cuts after the last slash of either kind: "C:\Temp\a.pdf" gives "a.pdf". A path without one
// comes back whole, so an empty path gives an empty name.
std::string lastElement(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Turns a failed read into an empty string or 0, so one unreadable property does not hold back a
// whole report.
template <typename T>
T orDefault(Result<T> read) {
  return read ? std::move(read).value() : T{};
}

}  // namespace

Status WinHost::SetDownloadDirectory(const std::string& folder) {
  // An empty downloadDir_ makes downloadStarting leave the engine's own target alone.
  if (folder.empty()) {
    downloadDir_.clear();
    return {};
  }
  Result<std::wstring> wide = toWide(folder);
  if (!wide) {
    return wide.error();
  }
  const std::filesystem::path path(wide.value());
  // Checked before the folder is made, so a relative path creates nothing under the current
  // directory.
  if (!path.is_absolute()) {
    return Error("download directory must be absolute");
  }
  // Comes before the assignment: when the folder cannot be made, the previous one stays in force.
  PEMBREL_TRY(makePrivateFolder(path));
  downloadDir_ = path;
  return {};
}

void WinHost::downloadStarting(const Tab& tab, RawCOM args) {
  Result<ComOwner> operation = owned(args.Object(3));
  if (!operation || !operation.value()) {
    return;
  }
  if (!downloadDir_.empty()) {
    const std::string proposed = orDefault(args.String(6));
    const std::filesystem::path target = downloadTarget(downloadDir_, proposed, fileTaken);
    if (!args.SetString(7, fromWide(target.wstring()))) {
      return;  // the engine saves to its own path, untracked
    }
  }
  auto download = std::make_unique<NativeDownload>();
  download->owner = this;
  download->op = std::move(operation).value();
  download->tabID = tab.id;
  download->id = newDownloadID();
  // Taken before the move into the map. Only the unique_ptr moves, so the reference stays good.
  NativeDownload& entered = *download;
  downloads_[entered.id] = std::move(download);

  // The record stays at its address until the host closes (which removes these handlers), and
  // its owner follows the tab to other windows.
  NativeDownload* tracked = &entered;
  const auto changed = [tracked](Word, void*) { tracked->owner->reportDownload(*tracked); };
  if (Result<std::int64_t> token = entered.op->Observe(3, kBytesReceivedHandler, changed)) {
    entered.bytesToken = token.value();
  }
  // A failed registration does not end the tracking; the report below still goes out.
  if (Result<std::int64_t> token = entered.op->Observe(7, kStateChangedHandler, changed)) {
    entered.stateToken = token.value();
  }
  // Announces the download and its ID at once, without waiting for a first change.
  reportDownload(entered);
}

// Reads everything from the operation anew, so each event is a full snapshot and not a difference
// from the last.
void WinHost::reportDownload(const NativeDownload& download) {
  const RawCOM& op = *download.op;
  Event event = tabEvent("download", download.tabID);
  event.DownloadID = download.id;
  event.URL = orDefault(op.String(9));
  event.Path = orDefault(op.String(15));
  event.Filename = lastElement(event.Path);
  event.Received = orDefault(op.Int64(13));
  event.Total = orDefault(op.Int64(12));
  const std::int32_t state = orDefault(op.Int32(16));
  // The host's own flag is tested first: with cancelled set, state 1 gives "cancelled" and not
  // "interrupted". State 0 matches neither constant and gives "downloading".
  event.State = download.cancelled      ? "cancelled"
                : state == kCompleted   ? "completed"
                : state == kInterrupted ? "interrupted"
                                        : "downloading";
  emit(event);
}

Status WinHost::CancelDownload(const std::string& downloadID) {
  const auto found = downloads_.find(downloadID);
  if (found == downloads_.end()) {
    return Error("download does not exist");
  }
  NativeDownload& download = *found->second;
  // Set before the call, so a state change the engine raises because of it is already reported as
  // "cancelled".
  download.cancelled = true;
  Status cancelled = download.op->Call(18);
  reportDownload(download);
  return cancelled;
}

void WinHost::releaseDownloads() {
  // The handlers hold plain pointers to the records, so they are removed before clear() destroys
  // them.
  for (auto& [id, download] : downloads_) {
    (void)download->op->Call(4, {static_cast<Word>(download->bytesToken)});
    (void)download->op->Call(8, {static_cast<Word>(download->stateToken)});
  }
  downloads_.clear();
}

}  // namespace pembrel::browser::win
