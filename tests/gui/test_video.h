#pragma once

#include <map>
#include <string>

namespace pembrel::browser::gtk::testing {

// Pages for a LocalServer: "/video", a blue page that plays "/clip.webm" muted in a loop in the
// video element "clip", and the clip itself, two seconds of a 320×180 test pattern as VP8 in
// WebM made with GStreamer's own tools (the engine plays video with GStreamer too). Empty when
// the clip could not be made.
std::map<std::string, std::string> videoPages();

}  // namespace pembrel::browser::gtk::testing
