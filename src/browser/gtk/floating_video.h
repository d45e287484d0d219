#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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
// Before a view is destroyed: ends the web process of a page that has been in full screen.
//
// WebKitGTK 2.50 keeps a page's full-screen manager registered with its web process after the
// page is closed; when that process then shuts down (within a second or so) it calls into the
// closed page and the whole program dies with a null dereference. Ending the process first,
// while the page still stands, tears the manager down in order, and no process is left to shut
// down after the close. Pages that never went full screen are left alone.
void releaseFullscreenPage(WebKitWebView* view);

}  // namespace pembrel::browser::gtk
