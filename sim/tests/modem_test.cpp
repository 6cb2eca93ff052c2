// SPDX-License-Identifier: MIT
// The virtual modem on its own: probes go in through the peer, answers come
// out through a link recorded here, and the power key and reset line are
// driven as inputs of the board model (BCM 27 and 22 on this revision-2 board).
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "gpio/gpio_model.h"
#include "gtest/gtest.h"
#include "hwsim/test_api.h"
#include "hwsim/virtual_board.h"
#include "trace_fields.h"
#include "trace_file.h"
#include "uart/uart_peer.h"

namespace {

using hwbtest::fields;
using hwbtest::Json;

constexpr unsigned POWER_KEY = 27;
constexpr unsigned RESET = 22;
// What a modem event tells of a change.
const std::vector<std::string> CHANGE = {"state", "was", "cause"};

// Collects what the modem sends until a test asks for it. The mutex lets send() and take() run on
// different threads.
class RecordingLink : public hwsim::UartLink {
 public:
  void send(const uint8_t* data, size_t n) override {
    std::lock_guard<std::mutex> guard(lock_);
    sent_.append(reinterpret_cast<const char*>(data), n);
  }
  // Empties the buffer under the same lock that it reads it with, so each call returns only the
  // bytes sent since the call before.
  std::string take() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(sent_, {});
  }

 private:
  std::mutex lock_;
  std::string sent_;
};

std::string read_file(const std::string& path) { return hwbtest::read_file(path, "(missing)"); }

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller goes on.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Blocks the caller for at least `ms` and leaves the line low, ready for the next press.
void hold(unsigned line, std::chrono::milliseconds ms) {
  hwsim::set_input_level(line, 1);
  std::this_thread::sleep_for(ms);
  hwsim::set_input_level(line, 0);
}

class Modem : public testing::Test {
 protected:
  // Tests that loop over cases also call this by hand before each start(). The lines go low before
  // the events are cleared, so a case counts only what it causes itself.
  void SetUp() override {
    hwsim::bring_up();
    hwsim::set_input_level(POWER_KEY, 0);
    hwsim::set_input_level(RESET, 0);
    hwsim::test::clear_events();
    state_ = hwbtest::temp_path("modem.state");
  }

  // Null writes no file and leaves the modem to start without one. Otherwise the content must be
  // on disk before the peer is made with that path.
  void start(const char* file_content) {
    if (file_content != nullptr) write_file(state_, file_content);
    modem_ = hwsim::make_modem_peer(link_, state_);
  }

  // Sends a probe and returns what came back.
  std::string probe(const std::string& bytes = "AT") {
    modem_->received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return link_.take();
  }

  // Declared before modem_ and so destroyed after it: the link outlives the peer that was given
  // it.
  RecordingLink link_;
  std::string state_;
  std::unique_ptr<hwsim::UartPeer> modem_;
};

TEST_F(Modem, AnswersEachProbeOnlyWhileOn) {
  struct Case {
    const char* file;
    bool answers;
  } cases[] = {{"on\n", true}, {"off\n", false}, {"hung\n", false}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file == nullptr ? "no state file" : c.file);
    SetUp();
    start(c.file);
    if (!c.answers) {
      EXPECT_EQ(probe("ATAT"), "");
      continue;
    }
    EXPECT_EQ(probe("AT"), "OK\r\n");
    EXPECT_EQ(probe("ATAT"), "OK\r\nOK\r\n");
    // A lone A gets no answer but is remembered, so the T in the next call completes the probe.
    EXPECT_EQ(probe("A"), "");
    EXPECT_EQ(probe("T"), "OK\r\n");  // a probe split across two reads
    // No T directly follows an A here: x comes between the first pair, and the last T follows a
    // line feed.
    EXPECT_EQ(probe("xAxT\r\nT"), "");
  }
}

TEST_F(Modem, PowerKeyHeldASecondTogglesOnRelease) {
  start(nullptr);  // no file: off
  // Too short a press: the modem stays off, and no event is recorded for it, as the count of two
  // below confirms.
  hold(POWER_KEY, std::chrono::milliseconds(200));
  EXPECT_EQ(probe(), "");
  EXPECT_EQ(read_file(state_), "off\n");  // made at start

  hwsim::set_input_level(POWER_KEY, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(probe(), "") << "switched before the key was let go";
  hwsim::set_input_level(POWER_KEY, 0);
  EXPECT_EQ(probe(), "OK\r\n");
  EXPECT_EQ(read_file(state_), "on\n");

  hold(POWER_KEY, std::chrono::milliseconds(1100));
  EXPECT_EQ(probe(), "");
  EXPECT_EQ(read_file(state_), "off\n");

  auto events = hwsim::test::events("modem");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(fields(events[0], CHANGE), R"({"state":"on","was":"off","cause":"power_key"})"_json);
  EXPECT_EQ(fields(events[1], CHANGE), R"({"state":"off","was":"on","cause":"power_key"})"_json);
  // sleep_for never returns early, so 1100 ms of sleep is a lower bound of 1100000 us for the time
  // held.
  for (const auto& e : events) EXPECT_GE(e.num("held_us"), 1100000);
}

TEST_F(Modem, ResetRestartsAModemThatIsOnOrHung) {
  struct Case {
    const char* file;
    const char* event;  // null: the reset does nothing
    const char* saved;
    bool answers_after;
  } cases[] = {
      {"hung\n", R"({"state":"on","was":"hung","cause":"reset"})", "on\n", true},
      {"on\n", R"({"state":"on","was":"on","cause":"reset"})", "on\n", true},
      {"off\n", nullptr, "off\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    start(c.file);
    hwsim::set_input_level(RESET, 1);
    // Holds for the modem that was on as well: the raised line silences it at once, and the
    // restart comes only with the release.
    EXPECT_EQ(probe(), "") << "answered while held in reset";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hwsim::set_input_level(RESET, 0);
    EXPECT_EQ(probe(), c.answers_after ? "OK\r\n" : "");
    EXPECT_EQ(read_file(state_), c.saved);
    auto events = hwsim::test::events("modem");
    // Stops the test on a wrong count, so events[0] below is read only when it exists.
    ASSERT_EQ(events.size(), c.event == nullptr ? 0u : 1u);
    if (c.event != nullptr) {
      EXPECT_EQ(fields(events[0], CHANGE), Json::parse(c.event));
      EXPECT_GE(events[0].num("held_us"), 50000);
    }
  }
}

TEST_F(Modem, StateFileTakesEitherLineEnd) {
  for (const char* text : {"on", "on\n", "on\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    SetUp();
    start(text);
    EXPECT_EQ(probe(), "OK\r\n");
  }
}

}  // namespace
