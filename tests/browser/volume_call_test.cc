#include <gtest/gtest.h>

#include <limits>

#include "browser/gtk/volume_script.h"

namespace pembrel::browser::gtk {
namespace {

TEST(SetVolumeCall, WritesTheShortestNumberThatReadsBack) {
  struct Case {
    double volume;
    std::string number;
  };
  const Case cases[] = {
      {0.5, "0.5"},     {1, "1"},     {0, "0"},
      {1e-05, "1e-05"}, {0.1, "0.1"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setVolumeCall(c.volume),
              "window.__pembrelSetVolume && window.__pembrelSetVolume(" + c.number + ")");
  }
}

}  // namespace
}  // namespace pembrel::browser::gtk
