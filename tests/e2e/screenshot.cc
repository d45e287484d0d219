#include "e2e/screenshot.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace pembrel::e2e {

bool saveScreenshot(const std::filesystem::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  if (!shot) {
    return false;
  }
  const bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return saved;
}

long countColour(const std::filesystem::path& file, const unsigned char colour[3]) {
  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!image) {
    return 0;
  }
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  long found = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* pixel = pixels + y * stride + x * channels;
      bool same = true;
      for (int channel = 0; channel < 3; ++channel) {
        same = same && std::abs(int{pixel[channel]} - int{colour[channel]}) <= 3;
      }
      found += same ? 1 : 0;
    }
  }
  g_object_unref(image);
  return found;
}

}  // namespace pembrel::e2e
