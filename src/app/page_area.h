#pragma once

#include <optional>
#include <vector>

#include "browser/host.h"
#include "model/state.h"
#include "shell/shell.h"

namespace pembrel::app {

// The page area of one window as the front end last reported it, and what the host was last told
// to show there. Main thread only.
struct PageArea {
  browser::Bounds bounds;                            // the content rectangle
  std::vector<browser::ChromeRegion> chromeRegions;  // the parts the front end draws over
  bool overlay = false;       // the front end shows an overlay above the page
  bool pagesVisible = false;  // what the host was last told to show
  // Whether the front end has reported the page area yet. Until it has, the page is placed by
  // `insets` (the last session's) once its first page has been committed, so that it shows
  // before the front end has loaded; before the commit its view has nothing to draw.
  bool reported = false;
  bool byInsets = false;  // the page was placed by the insets
  model::PageInsets insets;
  // False when the stored insets could not be read: the store then refuses to overwrite that
  // file, so this run neither reads nor writes it.
  bool insetsStored = true;
};

// The page area of a window of `size` with `insets`; empty when the insets leave no room.
browser::Bounds boundsWithin(shell::Size size, const model::PageInsets& insets);

// The insets of `bounds` in a window of `size`; none when the bounds reach outside the window.
std::optional<model::PageInsets> insetsOf(shell::Size size, const browser::Bounds& bounds);

}  // namespace pembrel::app
