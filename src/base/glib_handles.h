#pragma once

// Owning handles for the GLib, GObject and cairo values the GTK shell and the WebKitGTK host
// keep, so that every reference is released on every path. Linux only: the including targets
// bring GLib and cairo.

#include <cairo.h>
#include <glib-object.h>

#include <memory>
#include <utility>

namespace pembrel {

// How each kind of GLib value is released.
template <typename T>
struct GDeleter;

template <>
struct GDeleter<gchar> {
  void operator()(gchar* memory) const { g_free(memory); }
};
template <>
struct GDeleter<GError> {
  void operator()(GError* error) const { g_error_free(error); }
};
template <>
struct GDeleter<GBytes> {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
template <>
struct GDeleter<GVariant> {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
template <>
struct GDeleter<cairo_region_t> {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};

template <typename T>
using GUniquePtr = std::unique_ptr<T, GDeleter<T>>;

using GCharPtr = GUniquePtr<gchar>;
using GBytesPtr = GUniquePtr<GBytes>;
using GVariantPtr = GUniquePtr<GVariant>;
using RegionPtr = GUniquePtr<cairo_region_t>;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Holds one strong reference to a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Takes a reference of its own to `object`, sinking a floating one (fresh widgets are floating).
template <typename T>
GObjectPtr<T> refSink(T* object) {
  g_object_ref_sink(object);
  return GObjectPtr<T>(object);
}

// The out parameter of a GLib call (`GError**`, `gchar**`), freed when it goes away:
//
//   GUniqueOutPtr<GError> error;
//   if (!g_file_get_contents(path, &text, nullptr, &error.outPtr())) {
//     return Error(error->message);
//   }
template <typename T>
class GUniqueOutPtr {
 public:
  GUniqueOutPtr() = default;
  GUniqueOutPtr(const GUniqueOutPtr&) = delete;
  GUniqueOutPtr& operator=(const GUniqueOutPtr&) = delete;
  ~GUniqueOutPtr() { reset(); }

  // For the call to fill; what was held before is released first.
  T*& outPtr() {
    reset();
    return ptr_;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // Hands the value over to an owning handle.
  GUniquePtr<T> release() { return GUniquePtr<T>(std::exchange(ptr_, nullptr)); }

 private:
  void reset() {
    if (ptr_ != nullptr) {
      GDeleter<T>()(std::exchange(ptr_, nullptr));
    }
  }

  T* ptr_ = nullptr;
};

}  // namespace pembrel
