// SPDX-License-Identifier: MIT
// analogWrite, tone and noTone on the virtual board: the PWM block's waves
// as the trace shows them on every SoC's crystal, and the thread's waves on
// the other pins, edge by edge.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "child.h"
#include "trace_fields.h"
#include "trace_file.h"

namespace {

using hwbtest::Json;
using hwsim::TraceEvent;

// The trace of a run of waves_child, on the board named (the default one
// for "").
std::vector<TraceEvent> run_waves(const std::string& board) {
  std::string trace = hwbtest::temp_path("waves-" + board + ".jsonl");
  std::map<std::string, std::string> env = {{"HWBRIDGE_SIM_TRACE", trace}};
  if (!board.empty()) env["HWBRIDGE_SIM_BOARD"] = board;
  hwbtest::ChildResult r = hwbtest::run_child(WAVES_CHILD_PATH, env);
  EXPECT_EQ(r.status, 0) << r.err;
  return hwbtest::read_trace(trace);
}

std::vector<TraceEvent> of_line(const std::vector<TraceEvent>& events, const char* ev, long long gpio) {
  std::vector<TraceEvent> found;
  for (const auto& e : events) {
    if (e.ev == ev && e.num("gpio") == gpio) found.push_back(e);
  }
  return found;
}

class PwmWaves : public testing::TestWithParam<const char*> {};

// The clock manager runs the PWM clock at 1.2 MHz from each SoC's crystal
// (19.2 MHz, 54 MHz on the BCM2711): 64/255 of 2400 ticks, 440 Hz as 2727
// ticks, 1 kHz as 1200. Each wave is one event; a tone with a duration ends
// after it, the pin a low output again.
TEST_P(PwmWaves, PinTwoTakesItsWavesFromThePwmBlock) {
  std::vector<TraceEvent> events = run_waves(GetParam());
  std::vector<TraceEvent> pwm = of_line(events, "pwm", 18);
  const Json expected[] = {
      R"({"period_ns":2000000,"high_ns":501666,"ms":1})"_json,
      R"({"period_ns":2272500,"high_ns":1135833,"ms":1})"_json,
      R"({"period_ns":1000000,"high_ns":500000,"ms":1})"_json,
      R"({"v":0})"_json,
      R"({"wave":"off"})"_json,
  };
  size_t next = 0;
  long long tone_us = -1;
  for (const auto& e : pwm) {
    EXPECT_EQ(e.num("channel"), 0) << e.fields;
    if (next < std::size(expected) &&
        hwbtest::fields(e, {"period_ns", "high_ns", "ms", "v", "wave"}) == expected[next]) {
      if (next == 2) tone_us = static_cast<long long>(e.t_us);
      if (next == 4) {
        EXPECT_GE(static_cast<long long>(e.t_us) - tone_us, 99999);  // whole microseconds
      }
      ++next;
    }
  }
  EXPECT_EQ(next, std::size(expected)) << "missing " << (next < std::size(expected) ? expected[next].dump() : "");
  EXPECT_TRUE(of_line(events, "level", 18).empty());  // the block's wave, not the GPIO's
}

// Board pin 9 (BCM 22) from its thread: each high but the one noTone cuts
// lasts at least its share of 2 ms (1205 ticks of 1.2 MHz, 1004 us), and
// noTone leaves the pin low: nothing moves it after board pin 4 (BCM 24)
// marks the call. The tone on board pin 3 (BCM 23) keeps its half period
// high and ends low, before the program's next step 200 ms on. (Its last
// edge is the wave's last fall, which a busy machine moves as early as it
// likes: how long a tone lasts is the PWM block's test.)
TEST(ThreadWaves, OtherPinsAreToggledByAThread) {
  std::vector<TraceEvent> events = run_waves("");
  std::vector<TraceEvent> marker = of_line(events, "level", 24), last_step = of_line(events, "pwm", 18);
  ASSERT_FALSE(marker.empty());
  ASSERT_FALSE(last_step.empty());
  struct {
    long long gpio;
    long long high_us;  // the shortest high, as the trace's whole microseconds can show it
    uint64_t ends_by_us;
  } const cases[] = {{22, 1003, marker.back().t_us}, {23, 1135, last_step.back().t_us}};
  for (const auto& c : cases) {
    std::vector<TraceEvent> edges = of_line(events, "level", c.gpio);
    ASSERT_GE(edges.size(), 8u) << c.gpio;
    for (size_t i = 0; i < edges.size(); ++i) {
      EXPECT_EQ(edges[i].num("v"), i % 2 == 0 ? 1 : 0) << c.gpio << " edge " << i;
      if (i % 2 == 1 && i + 1 < edges.size()) {
        EXPECT_GE(static_cast<long long>(edges[i].t_us - edges[i - 1].t_us), c.high_us) << c.gpio << " edge " << i;
      }
    }
    EXPECT_EQ(edges.back().num("v"), 0) << c.gpio;
    EXPECT_LE(edges.back().t_us, c.ends_by_us) << c.gpio;
  }
}

// The kernel path maps no PWM block: pin 2's waves come from a thread too,
// through the line's request, and nothing is said.
TEST(ThreadWaves, OnTheKernelPathEveryPinIsToggledByAThread) {
  std::string trace = hwbtest::temp_path("waves-kernel.jsonl");
  hwbtest::ChildResult r =
      hwbtest::run_child(WAVES_CHILD_PATH, {{"HWBRIDGE_SIM_TRACE", trace}, {"HWBRIDGE_BACKEND", "kernel"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<TraceEvent> events = hwbtest::read_trace(trace);
  EXPECT_TRUE(of_line(events, "pwm", 18).empty());
  // Board pin 2 (BCM 18) still has its wave at the end; pins 9 and 3 (BCM
  // 22, 23) were stopped by noTone and by the tone's end, low.
  std::vector<TraceEvent> marker = of_line(events, "level", 24);
  ASSERT_FALSE(marker.empty());
  for (long long gpio : {18, 22, 23}) {
    std::vector<TraceEvent> edges = of_line(events, "level", gpio);
    ASSERT_GE(edges.size(), 8u) << gpio;
    for (size_t i = 0; i < edges.size(); ++i) EXPECT_EQ(edges[i].num("v"), i % 2 == 0 ? 1 : 0) << gpio << " edge " << i;
    if (gpio == 18) continue;
    EXPECT_EQ(edges.back().num("v"), 0) << gpio;
  }
  EXPECT_LE(of_line(events, "level", 22).back().t_us, marker.back().t_us);
}

INSTANTIATE_TEST_SUITE_P(Boards, PwmWaves, testing::Values("", "pi3", "pi4"), [](const auto& info) {
  return *info.param == '\0' ? std::string("default") : std::string(info.param);
});

}  // namespace
