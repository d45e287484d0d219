#pragma once

#include <string>

namespace pembrel::browser::gtk {

// The body of the page the WebKitGTK benches load: 200 paragraphs, as an article has.
inline std::string measuredParagraphs() {
  std::string body;
  for (int i = 0; i < 200; ++i) {
    body += "<p class=item>Paragraph " + std::to_string(i) + " of the measured page.</p>";
  }
  return body;
}

}  // namespace pembrel::browser::gtk
