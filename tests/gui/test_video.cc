/*
 * Makes the clip in a fresh temporary folder with a child gst-launch-1.0 process, reads it into
 * memory, deletes the folder and returns the bytes beside a page that plays them. A clip that
 * could not be made leaves no bytes and gives an empty map.
 */
#include "test_video.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pembrel::browser::gtk::testing {

std::map<std::string, std::string> videoPages() {
  char folder[] = "/tmp/pembrel-video-XXXXXX";
  if (!g_mkdtemp(folder)) {
    return {};
  }
  const std::filesystem::path clip = std::filesystem::path(folder) / "clip.webm";
  const std::string location = "location=" + clip.string();
  // 60 frames at 30 per second make two seconds. No shell reads these words, so "!" needs no
  // quoting.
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
  }
  std::ostringstream bytes;
  // A program that started may still have failed and left a partial file, so its exit status
  // counts before the clip is read.
  if (ran && g_spawn_check_wait_status(status, nullptr)) {
    bytes << std::ifstream(clip, std::ios::binary).rdbuf();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (bytes.str().empty()) {
    return {};
  }
  return {
      {"/clip.webm", bytes.str()},
      {"/video",
       "<!doctype html><title>Video</title><body style='margin:0;background:#0000ff'>"
       "<video id=clip src=/clip.webm muted loop autoplay controls width=320 height=180>"
       "</video></body>"},
  };
}

}  // namespace pembrel::browser::gtk::testing
