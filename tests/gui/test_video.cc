#include "test_video.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace pembrel::browser::gtk::testing {

bool writeVideoPage(const std::filesystem::path& folder) {
  const std::string location = "location=" + (folder / "clip.webm").string();
  const gchar* argv[] = {"gst-launch-1.0",
                         "-q",
                         "videotestsrc",
                         "num-buffers=60",
                         "!",
                         "video/x-raw,width=320,height=180,framerate=30/1",
                         "!",
                         "vp8enc",
                         "!",
                         "webmmux",
                         "!",
                         "filesink",
                         location.c_str(),
                         nullptr};
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                                nullptr, nullptr, nullptr, nullptr, &status, &error);
  if (error) {
    ADD_FAILURE() << "gst-launch-1.0 (gstreamer1.0-tools): " << error->message;
    g_error_free(error);
    return false;
  }
  std::error_code missing;
  if (!ran || !g_spawn_check_wait_status(status, nullptr) ||
      std::filesystem::file_size(folder / "clip.webm", missing) == 0) {
    return false;
  }
  std::ofstream(folder / "video.html")
      << "<!doctype html><title>Video</title><body style='margin:0;background:#0000ff'>"
         "<video id=clip src=clip.webm muted loop autoplay controls width=320 height=180>"
         "</video></body>";
  return true;
}

}  // namespace pembrel::browser::gtk::testing
