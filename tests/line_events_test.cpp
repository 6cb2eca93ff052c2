// SPDX-License-Identifier: MIT
// Pin-change callbacks on the kernel path: the line's request selects the
// edges and the pin thread reads the kernel's line events (here the virtual
// board's, from its GPIO model). The thread rules are the sysfs path's: one
// thread per pin, stopped and reclaimed on a re-attach or detach.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "hwbridge.h"
#include "hwsim/test_api.h"
#include "pin_threads.h"

using hwbtest::take_thread_events;
using hwbtest::ThreadEvent;
using hwbtest::wait_running;
using Events = std::vector<ThreadEvent>;

namespace {

std::atomic<int> calls_a{0};
std::atomic<int> calls_b{0};
void handler_a() { ++calls_a; }
void handler_b() { ++calls_b; }

// Whether `done` holds within 10 s.
bool eventually(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
    if (done()) return true;
  }
  return done();
}

class LineEvents : public testing::Test {
 protected:
  void SetUp() override {
    calls_a = 0;
    calls_b = 0;
    take_thread_events();
  }
  void TearDown() override { EXPECT_TRUE(wait_running(0)) << "a pin thread left attached"; }
};

struct EdgeCase {
  const char* name;
  int mode;
  int calls_after[4];  // after the levels 1, 0, 1, 0
};

TEST_F(LineEvents, EachSelectedEdgeCallsOnce) {
  for (const EdgeCase& c :
       {EdgeCase{"rising", DIGI_RISING, {1, 1, 2, 2}}, EdgeCase{"falling", DIGI_FALLING, {0, 1, 1, 2}},
        EdgeCase{"both", DIGI_BOTH, {1, 2, 3, 4}}, EdgeCase{"zero", 0, {1, 2, 3, 4}}}) {
    calls_a = 0;
    attachInterrupt(2, handler_a, static_cast<Digivalue>(c.mode));
    const int levels[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
      hwsim::test::set_input(18, levels[i]);
      // An unselected edge never reaches the library: the next selected one
      // would show a call too many.
      EXPECT_TRUE(eventually([&] { return calls_a == c.calls_after[i]; }))
          << c.name << " after level " << levels[i] << ": " << calls_a;
    }
    detachInterrupt(2);
    EXPECT_EQ(calls_a, c.calls_after[3]) << c.name;
  }
}

TEST_F(LineEvents, ReattachAndDetachReclaimTheThread) {
  attachInterrupt(3, handler_a, DIGI_BOTH);
  pthread_t first = *getThreadIdFromPin(3);
  hwsim::test::set_input(23, 1);
  ASSERT_TRUE(eventually([] { return calls_a == 1; }));
  take_thread_events();

  attachInterrupt(3, handler_b, DIGI_RISING);
  pthread_t second = *getThreadIdFromPin(3);
  EXPECT_EQ(
      take_thread_events(),
      (Events{{ThreadEvent::Cancel, first, 0}, {ThreadEvent::Ended, first, 0}, {ThreadEvent::Create, second, 0}}));
  hwsim::test::set_input(23, 0);
  hwsim::test::set_input(23, 1);
  ASSERT_TRUE(eventually([] { return calls_b == 1; }));

  detachInterrupt(3);
  EXPECT_EQ(take_thread_events(), (Events{{ThreadEvent::Cancel, second, 0}, {ThreadEvent::Ended, second, 0}}));
  // Edges while detached are not kept for the next attach.
  hwsim::test::set_input(23, 0);
  hwsim::test::set_input(23, 1);
  attachInterrupt(3, handler_b, DIGI_BOTH);
  hwsim::test::set_input(23, 0);
  ASSERT_TRUE(eventually([] { return calls_b == 2; }));
  detachInterrupt(3);
  EXPECT_EQ(calls_b, 2);
  EXPECT_EQ(calls_a, 1);
}

void detach_own_pin() {
  ++calls_a;
  detachInterrupt(9);
}

TEST_F(LineEvents, AHandlerMayDetachItsOwnPin) {
  attachInterrupt(9, detach_own_pin, DIGI_BOTH);
  hwsim::test::set_input(22, 1);
  ASSERT_TRUE(wait_running(0)) << "the thread goes on after its handler detached its pin";
  EXPECT_EQ(calls_a, 1);
}

std::atomic<bool> blocked{false};
std::atomic<bool> go_on{false};
void handler_held() {
  ++calls_a;
  blocked = true;
  while (!go_on) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The kernel keeps 16 events for a line: while the handler holds the thread,
// the edges past those are dropped, and the next event's sequence number
// shows how many.
TEST_F(LineEvents, EdgesTheKernelDroppedAreSaid) {
  blocked = go_on = false;
  attachInterrupt(4, handler_held, DIGI_BOTH);
  hwsim::test::set_input(24, 1);
  ASSERT_TRUE(eventually([] { return blocked.load(); }));
  for (int i = 0; i < 19; ++i) hwsim::test::set_input(24, i % 2);  // edges 2 to 20, ending low: 18 to 20 find it full
  testing::internal::CaptureStderr();
  go_on = true;
  ASSERT_TRUE(eventually([] { return calls_a == 17; })) << calls_a;
  hwsim::test::set_input(24, 1);
  ASSERT_TRUE(eventually([] { return calls_a == 18; })) << calls_a;
  detachInterrupt(4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "attachInterrupt: GPIO 24: 3 edges were lost in the kernel's buffer\n");
}

// While the kernel's SPI driver is loaded (the virtual board's kernel has it
// on this path), board pins 10 to 13 are its: no thread watches them.
TEST_F(LineEvents, APinTheSpiDriverHoldsIsRefused) {
  testing::internal::CaptureStderr();
  attachInterrupt(10, handler_a, DIGI_BOTH);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "attachInterrupt: board pin 10 (GPIO 8) is SPI0's while the kernel's SPI driver is loaded; free it with "
            "dtparam=spi=off in config.txt\n");
  EXPECT_EQ(take_thread_events(), Events{});
  detachInterrupt(10);
}

}  // namespace
