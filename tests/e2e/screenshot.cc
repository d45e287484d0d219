/*
 * Test helpers that look at the virtual display and act on it. A test saves the root window as a
 * PNG, and the searches then load that file again by path, so they share no state and can be
 * repeated on one screenshot. Colour searches go through one tolerant comparison, and text is read
 * by an outside OCR program from an enlarged copy. Files that cannot be loaded give an empty
 * result, not an error.
 */
#include "e2e/screenshot.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

namespace pembrel::e2e {

bool saveScreenshot(const std::filesystem::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  // The returned pixbuf belongs to this function, so it is released on the path where saving fails
  // too.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  if (!shot) {
    return false;
  }
  const bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return saved;
}

namespace {

// Compares red, green and blue only; an alpha channel is ignored. The tolerance is inclusive: a
// wanted 58 accepts 55 to 61.
bool sameColour(const guchar* pixel, const unsigned char colour[3]) {
  for (int channel = 0; channel < 3; ++channel) {
    if (std::abs(int{pixel[channel]} - int{colour[channel]}) > 3) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<Point> findColourRun(const std::filesystem::path& file, const unsigned char colour[3],
                                   int minimumRun) {
  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!image) {
    return std::nullopt;
  }
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::optional<Point> best;
  // Starting one below the minimum lets a single "longer than the best" test do both jobs: with
  // 120, a run of 120 beats 119. The minimum must be at least 1, or an empty run would count.
  // Among equal runs the topmost, then leftmost, stays.
  int bestRun = minimumRun - 1;
  for (int y = 0; y < height; ++y) {
    int run = 0;
    // The extra step at x == width closes a run that touches the right edge; the x < width test
    // comes first so that no pixel beyond the row is read.
    for (int x = 0; x <= width; ++x) {
      if (x < width && sameColour(pixels + y * stride + x * channels, colour)) {
        ++run;
        continue;
      }
      if (run > bestRun) {
        bestRun = run;
        // Here x is one past the run. For pixels 10 to 19, x is 20 and run is 10, which gives 15.
        best = Point{x - run / 2, y};
      }
      run = 0;
    }
  }
  g_object_unref(image);
  return best;
}

void clickAt(const Point& point) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  // The pointer has to move first, because button events happen where it stands. -1 means the
  // screen it is on, and CurrentTime, which is 0, means no delay.
  XTestFakeMotionEvent(display, -1, point.x, point.y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  // Xlib buffers requests, so without the flush the click might not leave this process while the
  // test waits for its effect.
  XFlush(display);
}

// An unreadable file counts as 0, the same as an image without the colour.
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
      // Rows may be padded, so they are stepped by the stride and not by width times channels.
      const guchar* pixel = pixels + y * stride + x * channels;
      found += sameColour(pixel, colour) ? 1 : 0;
    }
  }
  g_object_unref(image);
  return found;
}

namespace {

// The part of a screenshot that shows windows: the bounding box of the pixels that are not the
// virtual display's black background, enlarged twice, for the OCR program to read the
// interface's small text. None for an empty screen.
GdkPixbuf* windowsEnlarged(GdkPixbuf* screen) {
  const int width = gdk_pixbuf_get_width(screen);
  const int height = gdk_pixbuf_get_height(screen);
  const int stride = gdk_pixbuf_get_rowstride(screen);
  const int channels = gdk_pixbuf_get_n_channels(screen);
  const guchar* pixels = gdk_pixbuf_read_pixels(screen);
  // An inverted box: the first lit pixel sets all four edges, and right stays below left when
  // there is none.
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* pixel = pixels + y * stride + x * channels;
      if (pixel[0] || pixel[1] || pixel[2]) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < left) {
    return nullptr;
  }
  // The edges are inclusive, hence the + 1: columns 10 to 19 are 10 wide and become 20. The part
  // shares the screen's pixels, while the scaled image has its own, which the caller must release.
  GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(screen, left, top, right - left + 1, bottom - top + 1);
  GdkPixbuf* large = gdk_pixbuf_scale_simple(part, (right - left + 1) * 2, (bottom - top + 1) * 2,
                                             GDK_INTERP_BILINEAR);
  g_object_unref(part);
  return large;
}

}  // namespace

std::string readText(const std::filesystem::path& file) {
  GdkPixbuf* screen = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!screen) {
    return {};
  }
  GdkPixbuf* large = windowsEnlarged(screen);
  g_object_unref(screen);
  const std::string enlarged = file.string() + ".ocr.png";
  const bool saved = large && gdk_pixbuf_save(large, enlarged.c_str(), "png", nullptr, nullptr);
  if (large) {
    g_object_unref(large);
  }
  if (!saved) {
    return {};
  }
  // The arguments are only read; the casts satisfy the char** parameter. The bare program name
  // relies on the search through PATH below.
  char* arguments[] = {const_cast<char*>("tesseract"), const_cast<char*>(enlarged.c_str()),
                       const_cast<char*>("stdout"), nullptr};
  gchar* output = nullptr;
  const bool ran =
      g_spawn_sync(nullptr, arguments, nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, &output, nullptr, nullptr, nullptr);
  // The call above returns after the program has ended, so its input can go now.
  std::filesystem::remove(enlarged);
  // A null output must not reach std::string. The exit status is not asked for, so whatever was
  // printed is returned.
  std::string text = ran && output ? output : "";
  g_free(output);
  return text;
}

}  // namespace pembrel::e2e
