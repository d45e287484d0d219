// Downloads started by the host's tabs: where they are saved, and what the controller hears.
#include "browser/gtk/downloads.h"

#include <algorithm>
#include <chrono>

#include "base/files.h"
#include "base/try.h"
#include "browser/download_target.h"
#include "browser/gtk/webkit_host.h"

namespace pembrel::browser::gtk {

namespace {

// Follows WebKit downloads from their start and turns their signals into "download" events.
// Downloads::follow connects to an engine context, started makes a NativeDownload for a download
// of one of the host's tabs, and the handlers get that record as a raw pointer. They reach the
// host through its owner field, so moveTab can redirect a running download by changing that field.
// The records live behind unique_ptr, which keeps their addresses valid when they change maps.
// Handlers must be disconnected before a record is freed, as release does.
NativeDownload& downloadOf(gpointer data) {
  return *static_cast<NativeDownload*>(data);
}

std::string newDownloadID() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return "download-" +
         std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

gboolean decideDestination(WebKitDownload* operation, gchar* suggested, gpointer data) {
  // The folder is read when the engine asks, through the current owner: a tab moved before then
  // saves to its new host's folder.
  const std::filesystem::path& folder = downloadOf(data).owner->downloadDirectory();
  if (folder.empty()) {
    return FALSE;  // the engine saves to the user's Downloads folder itself
  }
  const std::filesystem::path target =
      downloadTarget(folder, suggested ? suggested : "", fileTaken);
  webkit_download_set_destination(operation, target.c_str());
  return TRUE;
}

void progressed(WebKitDownload*, guint64, gpointer data) {
  NativeDownload& download = downloadOf(data);
  download.owner->reportDownload(download);
}

// This report can carry Path and Filename, which the first one, sent from started, lacks because
// no destination was decided yet.
void destinationCreated(WebKitDownload*, gchar*, gpointer data) {
  NativeDownload& download = downloadOf(data);
  download.owner->reportDownload(download);
}

void failed(WebKitDownload*, GError*, gpointer data) {
  downloadOf(data).failed = true;  // "finished" follows and reports it
}

void finished(WebKitDownload*, gpointer data) {
  NativeDownload& download = downloadOf(data);
  download.finished = true;
  download.owner->reportDownload(download);
}

// Several flags can be set at once, so the order decides: a failed download is also finished, yet
// reads "interrupted" and not "completed". Cancelled outranks both.
const char* stateOf(const NativeDownload& download) {
  if (download.cancelled) {
    return "cancelled";
  }
  if (download.failed) {
    return "interrupted";
  }
  return download.finished ? "completed" : "downloading";
}

}  // namespace

void Downloads::follow(WebKitWebContext* context) {
  // Tabs can share a context; connecting twice would record and report each download twice.
  if (std::find(contexts_.begin(), contexts_.end(), context) != contexts_.end()) {
    return;
  }
  // Every window's ordinary tabs share one context: each host picks out its own tabs' downloads.
  g_signal_connect(context, "download-started", G_CALLBACK(started), this);
  g_object_weak_ref(G_OBJECT(context), contextFinalized, this);
  contexts_.push_back(context);
}

// Runs while the context is being disposed, so its address serves only for comparison. Dropping it
// keeps release from touching a dead object.
void Downloads::contextFinalized(gpointer self, GObject* context) {
  auto& followed = static_cast<Downloads*>(self)->contexts_;
  followed.erase(
      std::remove(followed.begin(), followed.end(), reinterpret_cast<WebKitWebContext*>(context)),
      followed.end());
}

void Downloads::started(WebKitWebContext*, WebKitDownload* operation, gpointer self) {
  auto& followed = *static_cast<Downloads*>(self);
  WebKitHost* host = &followed.host_;
  const Tab* owner = host->tabShowing(webkit_download_get_web_view(operation));
  // A download without one of this host's tabs behind it is left to whichever host shows its view.
  if (owner == nullptr) {
    return;
  }
  auto download = std::make_unique<NativeDownload>();
  download->owner = host;
  // The record holds its own reference, so the operation can still be queried after the engine
  // lets go of it.
  download->operation.reset(WEBKIT_DOWNLOAD(g_object_ref(operation)));
  download->tabID = owner->id;
  download->id = newDownloadID();
  // Taken before the move below empties `download`; the record itself stays where it is on the
  // heap.
  NativeDownload* data = download.get();
  followed.downloads_[download->id] = std::move(download);
  g_signal_connect(operation, "decide-destination", G_CALLBACK(decideDestination), data);
  g_signal_connect(operation, "created-destination", G_CALLBACK(destinationCreated), data);
  g_signal_connect(operation, "received-data", G_CALLBACK(progressed), data);
  g_signal_connect(operation, "failed", G_CALLBACK(failed), data);
  g_signal_connect(operation, "finished", G_CALLBACK(finished), data);
  host->reportDownload(*data);
}

// Builds the event from the operation's present state, so every report is complete in itself.
// Whatever the engine does not know yet, such as the destination or response, leaves its field at
// the default.
void WebKitHost::reportDownload(const NativeDownload& download) {
  WebKitDownload* operation = download.operation.get();
  Event event = tabEvent("download", download.tabID);
  event.DownloadID = download.id;
  if (WebKitURIRequest* request = webkit_download_get_request(operation)) {
    if (const gchar* uri = webkit_uri_request_get_uri(request)) {
      event.URL = uri;
    }
  }
  if (const gchar* destination = webkit_download_get_destination(operation)) {
    event.Path = destination;
    event.Filename = std::filesystem::path(destination).filename().string();
  }
  event.Received = static_cast<std::int64_t>(webkit_download_get_received_data_length(operation));
  if (WebKitURIResponse* response = webkit_download_get_response(operation)) {
    event.Total = static_cast<std::int64_t>(webkit_uri_response_get_content_length(response));
  }
  event.State = stateOf(download);
  emit(event);
}

Status WebKitHost::SetDownloadDirectory(const std::string& folder) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  return downloads_.setDirectory(folder);
}

// An empty name returns to the engine's default folder. The new path is stored only after the
// folder has been made, so a relative path or a failure leaves the previous choice in force.
Status Downloads::setDirectory(const std::string& folder) {
  if (folder.empty()) {
    directory_.clear();
    return {};
  }
  const std::filesystem::path path(folder);
  if (!path.is_absolute()) {
    return Error("download directory must be absolute");
  }
  PEMBREL_TRY(makePrivateFolder(path));
  directory_ = path;
  return {};
}

Status WebKitHost::CancelDownload(const std::string& downloadID) {
  PEMBREL_ASSERT_ON_THREAD(uiThread_);
  return downloads_.cancel(downloadID);
}

Status Downloads::cancel(const std::string& downloadID) {
  const auto found = downloads_.find(downloadID);
  if (found == downloads_.end()) {
    return Error("download does not exist");
  }
  NativeDownload& download = *found->second;
  if (download.finished || download.cancelled) {
    // A download that ended stays as it ended: calling a complete file cancelled would hide it
    // from the user. The engine is asked only once, and never after the end: WebKitGTK crashes
    // on a second cancel, or on one after the download finished.
    host_.reportDownload(download);
    return {};
  }
  // Set before the engine is asked, so signals raised by the cancellation already report
  // "cancelled" rather than "interrupted".
  download.cancelled = true;
  webkit_download_cancel(download.operation.get());
  host_.reportDownload(download);
  return {};
}

// The signal handlers stay connected, since they hold the record's address and not the map's.
// Later events go out through the new owner.
void Downloads::moveTab(const std::string& tabID, Downloads& destination) {
  for (auto download = downloads_.begin(); download != downloads_.end();) {
    if (download->second->tabID == tabID) {
      // Must come before the move, which leaves this entry's pointer null.
      download->second->owner = &destination.host_;
      destination.downloads_[download->first] = std::move(download->second);
      download = downloads_.erase(download);
    } else {
      ++download;
    }
  }
}

// Detaches without cancelling anything. Each disconnect passes the same data pointer that was
// given when connecting: the record for a download, this object for a context. Both containers end
// up empty, so the destructor can call it again after an explicit call.
void Downloads::release() {
  for (auto& [id, download] : downloads_) {
    g_signal_handlers_disconnect_by_data(download->operation.get(), download.get());
  }
  downloads_.clear();
  for (WebKitWebContext* context : contexts_) {
    g_signal_handlers_disconnect_by_data(context, this);
    // Without this, a context that outlives this object would call contextFinalized with a
    // dangling pointer.
    g_object_weak_unref(G_OBJECT(context), contextFinalized, this);
  }
  contexts_.clear();
}

}  // namespace pembrel::browser::gtk
