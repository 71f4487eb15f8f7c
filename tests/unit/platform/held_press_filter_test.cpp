/*
 * Replays timed press and release events through a fresh HeldPressFilter for each row and counts
 * the presses it accepts, so that a key held down with repeats counts once.
 */
#include "platform/held_press_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using Clock = HeldPressFilter::Clock;

struct Event {
  enum Kind { press, release } kind;
  std::chrono::milliseconds at;
};

struct FilterCase {
  const char* name;
  std::vector<Event> events;
  int presses;  // the presses that count
};

TEST(HeldPressFilterTest, AHoldIsOnePressHoweverLongItsRepeatsGoOn) {
  using E = Event;
  // A 660 ms gap before the first repeat must still belong to the hold, while a 2500 ms gap with
  // no release must start a new press.
  const FilterCase cases[] = {
      {"one tap", {{E::press, 0ms}, {E::release, 100ms}}, 1},
      {"a hold repeating every 40 ms for 3 s",
       [] {
         std::vector<Event> events;
         // Pushes 76 presses, at 0, 40 and so on up to 3000 ms, of which only the first may count.
         for (auto t = 0ms; t <= 3000ms; t += 40ms) events.push_back({Event::press, t});
         events.push_back({Event::release, 3010ms});
         return events;
       }(),
       1},
      {"two quick taps", {{E::press, 0ms}, {E::release, 1ms}, {E::press, 100ms}, {E::release, 101ms}}, 2},
      {"a hold, a release, a hold",
       {{E::press, 0ms}, {E::press, 660ms}, {E::press, 700ms}, {E::release, 710ms},
        {E::press, 900ms}, {E::press, 1560ms}},
       2},
      {"a missed release, then a press much later", {{E::press, 0ms}, {E::press, 2500ms}}, 2},
      {"a release with no press before it", {{E::release, 0ms}, {E::press, 10ms}}, 1},
  };
  for (const FilterCase& c : cases) {
    HeldPressFilter filter;
    // A press at 0 ms carries a default time_point and must still count.
    const Clock::time_point start{};
    int presses = 0;
    for (const Event& event : c.events) {
      if (event.kind == Event::release) {
        filter.release();
      } else if (filter.press(start + event.at)) {
        ++presses;
      }
    }
    EXPECT_EQ(presses, c.presses) << c.name;
  }
}

}  // namespace
}  // namespace nimbra
