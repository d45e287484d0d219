#include <gtest/gtest.h>

#include <limits>

#include "browser/volume_script.h"

namespace pembrel::browser {
namespace {

TEST(SetVolumeCall, WritesTheShortestNumberThatReadsBack) {
  struct Case {
    double volume;
    std::string number;
  };
  const Case cases[] = {
      {0.5, "0.5"},
      {1, "1"},
      {0, "0"},
      {1e-05, "1e-05"},
      {0.1, "0.1"},
      {1e300, "1e+300"},
      // Not levels a slider sends, but the call must stay a valid script: the page clamps.
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setVolumeCall(c.volume),
              "window.__pembrelSetVolume && window.__pembrelSetVolume(" + c.number + ")")
        << c.number;
  }
}

}  // namespace
}  // namespace pembrel::browser
