// SPDX-License-Identifier: MIT
// The ioctls on the kernel's nodes, recorded while a test asks.
#include <linux/gpio.h>

#include <mutex>

#include "hwsim/test_kernel.h"
#include "observers.h"

namespace hwsim {

namespace {

struct CallLog {
  std::mutex lock;
  bool recording = false;
  std::vector<test::NodeCall> calls;
};

CallLog& call_log() {
  static CallLog* log = new CallLog;  // never destroyed: pin threads may still call at exit
  return *log;
}

std::string request_name(unsigned long request) {
  switch (request) {
    case GPIO_GET_CHIPINFO_IOCTL: return "GET_CHIPINFO";
    case GPIO_V2_GET_LINEINFO_IOCTL: return "GET_LINEINFO";
    case GPIO_V2_GET_LINE_IOCTL: return "GET_LINE";
    case GPIO_V2_LINE_SET_CONFIG_IOCTL: return "SET_CONFIG";
    case GPIO_V2_LINE_GET_VALUES_IOCTL: return "GET_VALUES";
    case GPIO_V2_LINE_SET_VALUES_IOCTL: return "SET_VALUES";
    default: return std::to_string(request);
  }
}

void log_call(const std::string& file, unsigned long request) {
  CallLog& log = call_log();
  std::lock_guard<std::mutex> guard(log.lock);
  if (log.recording) log.calls.push_back(test::NodeCall{file, request_name(request)});
}

const bool logging = (observe_node_calls(log_call), true);

}  // namespace

namespace test {

std::vector<NodeCall> node_calls_during(const std::function<void()>& operation) {
  CallLog& log = call_log();
  {
    std::lock_guard<std::mutex> guard(log.lock);
    log.calls.clear();
    log.recording = true;
  }
  operation();
  std::lock_guard<std::mutex> guard(log.lock);
  log.recording = false;
  return log.calls;
}

}  // namespace test

}  // namespace hwsim
