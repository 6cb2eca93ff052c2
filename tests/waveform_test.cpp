// A program that toggles a pin leaves the matching events in its trace and a
// VCD waveform of the same changes.
#include <fstream>
#include <sstream>

#include "child.h"
#include "gtest/gtest.h"
#include "trace_fields.h"
#include "trace_file.h"

namespace {

TEST(Waveform, BlinkLeavesTraceAndVcd) {
  std::string trace = hwbtest::temp_path("trace.jsonl");
  std::string vcd = hwbtest::temp_path("blink.vcd");
  hwbtest::ChildResult r = hwbtest::run_child(BLINK_PATH, {{"HWBRIDGE_SIM_TRACE", trace}, {"HWBRIDGE_SIM_VCD", vcd}});
  ASSERT_EQ(r.status, 0) << r.err;

  std::vector<hwsim::TraceEvent> events = hwbtest::read_trace(trace);
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(hwbtest::fields(events[0], {"ev", "gpio", "fn"}), R"({"ev":"fsel","gpio":22,"fn":1})"_json);
  std::vector<std::pair<long long, int>> changes;  // (t_us, level) of line 22
  for (size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].ev, "level");
    EXPECT_EQ(events[i].num("gpio"), 22);
    changes.emplace_back(events[i].num("t_us"), static_cast<int>(events[i].num("v")));
    EXPECT_EQ(changes.back().second, i % 2);  // 1, 0, 1, 0, ...
  }
  for (size_t i = 1; i < changes.size(); ++i) {
    long long gap = changes[i].first - changes[i - 1].first;
    EXPECT_GE(gap, 200000);
    EXPECT_LT(gap, 400000);
  }

  // The waveform: a header, then "#<t>" and "<level>g22" for every change, at
  // the same times as the trace.
  std::ifstream in(vcd);
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  EXPECT_NE(body.find("$timescale 1us $end"), std::string::npos);
  EXPECT_NE(body.find("$var wire 1 g22 gpio22 $end"), std::string::npos);
  size_t at = body.find("$enddefinitions $end");
  ASSERT_NE(at, std::string::npos);
  at = body.find("$end\n", body.find("$dumpvars", at)) + 5;
  std::istringstream rest(body.substr(at));
  std::string time, value;
  for (const auto& [t, level] : changes) {
    ASSERT_TRUE(std::getline(rest, time) && std::getline(rest, value));
    EXPECT_EQ(time, "#" + std::to_string(t));
    EXPECT_EQ(value, std::to_string(level) + "g22");
  }
  EXPECT_FALSE(std::getline(rest, time));
}

}  // namespace
