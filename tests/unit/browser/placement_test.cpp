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

const Size kLeast{480, 320};

Point corner(const Rect& frame) { return Point{frame.x, frame.y}; }
Size size_of(const Rect& frame) { return Size{frame.width, frame.height}; }

TEST(PlacementTest, AloneTheWindowOpensAtTheCentre) {
  EXPECT_EQ(place_new_window({kScreen, kWindow, kLeast, std::nullopt, {}}), (Rect{500, 230, 920, 620}));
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
    const Rect frame = place_new_window({work_area, kWindow, kLeast, launcher, open});
    const Point at = corner(frame);
    const Size size = size_of(frame);
    SCOPED_TRACE(n);
    // No place leaves the band clear at the full size: the window is made shorter.
    EXPECT_GE(size.width, kLeast.width);
    EXPECT_GE(size.height, kLeast.height);
    EXPECT_TRUE(inside(work_area, at, size)) << at.x << "," << at.y;
    EXPECT_FALSE(covers(at, size, band)) << at.x << "," << at.y << " " << size.height;
    for (const Rect& other : open) {
      EXPECT_FALSE(std::abs(other.x - at.x) < kCascadeStep && std::abs(other.y - at.y) < kCascadeStep)
          << at.x << "," << at.y;
    }
    open.push_back(frame);
  }
}

TEST(PlacementTest, RoomBesideTheLauncherIsTakenBeforeCoveringIt) {
  const Rect launcher{100, 100, 700, 600};
  const Size small{480, 320};
  const Rect frame = place_new_window({kScreen, small, kLeast, launcher, {}});
  EXPECT_EQ(size_of(frame), small);
  EXPECT_FALSE(covers(corner(frame), small, launcher)) << frame.x << "," << frame.y;
}

TEST(PlacementTest, AWindowLargerThanTheWorkAreaStartsAtItsCorner) {
  const Rect tiny{10, 20, 800, 500};
  EXPECT_EQ(place_new_window({tiny, kWindow, kLeast, std::nullopt, {}}), (Rect{10, 20, 920, 620}));
}

// Where nothing but the least size would leave the band clear, the window keeps its size.
TEST(PlacementTest, NoWindowIsMadeSmallerThanItsLeastSize) {
  const Rect short_screen{0, 0, 1920, 800};
  const Rect launcher{0, 200, 1920, 600};  // 200 above it, 240 below its band: too little
  const Rect frame = place_new_window({short_screen, kWindow, kLeast, launcher, {}});
  EXPECT_EQ(size_of(frame), kWindow);
}

}  // namespace
}  // namespace nimbra
