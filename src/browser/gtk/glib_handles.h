#pragma once

#include <cairo.h>
#include <glib-object.h>

#include <memory>

// Owning handles for the GLib and cairo objects the host keeps.
namespace pembrel::browser::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Holds one strong reference to a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference of its own to `object`, sinking a floating one (fresh widgets are floating).
template <typename T>
GObjectPtr<T> refSink(T* object) {
  g_object_ref_sink(object);
  return GObjectPtr<T>(object);
}

struct RegionDestroy {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDestroy>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace pembrel::browser::gtk
