#pragma once

#include <vector>

#include "browser/host.h"

namespace pembrel::app {

// The page area of one window as the front end last reported it, and what the host was last told
// to show there. Main thread only.
struct PageArea {
  browser::Bounds bounds;                            // the content rectangle
  std::vector<browser::ChromeRegion> chromeRegions;  // the parts the front end draws over
  bool overlay = false;       // the front end shows an overlay above the page
  bool pagesVisible = false;  // what the host was last told to show
};

}  // namespace pembrel::app
