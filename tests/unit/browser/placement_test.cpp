// Where new floating windows open.
#include "browser/placement.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

const Rect kScreen{0, 0, 1920, 1080};
const Size kWindow{920, 620};

bool inside(const Rect& area, const Point& at, const Size& size) {
  return at.x >= area.x && at.y >= area.y && at.x + size.width <= area.x + area.width + 0.5 &&
         at.y + size.height <= area.y + area.height + 0.5;
}

bool covers(const Point& at, const Size& size, const Rect& r) {
  return at.x < r.x + r.width && r.x < at.x + size.width && at.y < r.y + r.height && r.y < at.y + size.height;
}

TEST(PlacementTest, AloneTheWindowOpensAtTheCentre) {
  EXPECT_EQ(place_new_window({kScreen, kWindow, std::nullopt, {}}), (Point{500, 230}));
}

// Opening five windows one after the other from a centred launcher, as a user does: none
// covers the address field, each stays on the work area (panels left out), and no two
// share a corner.
TEST(PlacementTest, FiveWindowsInARowStayClearOfTheAddressFieldAndOfEachOther) {
  const Rect work_area{0, 32, 1920, 1048};
  const Rect launcher{480, 180, 960, 720};
  const Rect band{launcher.x, launcher.y, launcher.width, kLauncherInputBand};
  std::vector<Rect> open;
  for (int n = 0; n < 5; ++n) {
    const Point at = place_new_window({work_area, kWindow, launcher, open});
    SCOPED_TRACE(n);
    EXPECT_TRUE(inside(work_area, at, kWindow)) << at.x << "," << at.y;
    EXPECT_FALSE(covers(at, kWindow, band)) << at.x << "," << at.y;
    for (const Rect& other : open) {
      EXPECT_FALSE(std::abs(other.x - at.x) < kCascadeStep && std::abs(other.y - at.y) < kCascadeStep)
          << at.x << "," << at.y;
    }
    open.push_back(Rect{at.x, at.y, kWindow.width, kWindow.height});
  }
}

TEST(PlacementTest, RoomBesideTheLauncherIsTakenBeforeCoveringIt) {
  const Rect launcher{100, 100, 700, 600};
  const Size small{480, 320};
  const Point at = place_new_window({kScreen, small, launcher, {}});
  EXPECT_FALSE(covers(at, small, launcher)) << at.x << "," << at.y;
}

TEST(PlacementTest, AWindowLargerThanTheWorkAreaStartsAtItsCorner) {
  const Rect tiny{10, 20, 800, 500};
  EXPECT_EQ(place_new_window({tiny, kWindow, std::nullopt, {}}), (Point{10, 20}));
}

}  // namespace
}  // namespace nimbra
