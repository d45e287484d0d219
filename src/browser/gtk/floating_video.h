#pragma once

#include <gtk/gtk.h>

#include <memory>

// Picture-in-picture on an engine that has none: a page's request to float a video becomes the
// video's full screen, shown in a small frameless window that stays above the others instead of
// on the whole screen. The page sees the standard picture-in-picture interface (a script gives
// it one); leaving the full screen puts the view back into its tab.
namespace pembrel::browser::gtk {

struct Tab;

// A top-level window owned by the host: destroyed (not only released) with its owner.
struct ToplevelDestroy {
  void operator()(GtkWidget* window) const {
    gtk_widget_destroy(window);
    g_object_unref(window);
  }
};
using ToplevelPtr = std::unique_ptr<GtkWidget, ToplevelDestroy>;

// Gives the tab's pages the picture-in-picture interface and follows their requests.
void followFloatingVideo(Tab& tab);
// Stops following them, before the view is closed.
void unfollowFloatingVideo(Tab& tab);

}  // namespace pembrel::browser::gtk
