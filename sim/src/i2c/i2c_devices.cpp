// SPDX-License-Identifier: MIT
#include "i2c/i2c_devices.h"

#include <vector>

#include "device_support/list_text.h"
#include "i2c/devices/adc.h"
#include "i2c/devices/eeprom.h"
#include "i2c/devices/mem.h"
#include "i2c/devices/tmp105.h"

namespace hwsim {

namespace {

// Turns the device list into a bus: the text is split at ';', and each entry is built by kind,
// then given its address, its quirks and finally its key=value pairs. The parsers report a problem
// by a false or null result with a text in `why`, to which the outermost one adds the entry and
// the expected form. The caller's bus is replaced only after the whole list has parsed.
constexpr unsigned MAX_ADDRESS = 127;
constexpr uint64_t MAX_COUNT = 65535;

bool parse_option(const std::string& option, I2cQuirks& q, std::string& why) {
  size_t eq = option.find('=');
  std::string name = option.substr(0, eq);
  uint64_t n = 0;
  bool has_n = eq != std::string::npos;
  if (has_n && (!number(option.substr(eq + 1), n) || n > MAX_COUNT)) {
    why = "option '" + option + "' needs a count of 0 to 65535";
    return false;
  }
  if (name == "nack" && !has_n) {
    q.nack = true;
  } else if (name == "clkt") {
    // A bare clkt leaves n at 0, so the time-out comes before any data byte; clkt=3 lets three
    // through.
    q.clkt_after = static_cast<long>(n);
  } else if (name == "short" && has_n) {
    q.short_after = static_cast<long>(n);
  } else if (name == "stretch" && has_n) {
    q.stretch = static_cast<unsigned>(n);
  } else if (name == "busy" && has_n) {
    q.busy_us = static_cast<unsigned>(n);
  } else {
    why = "unknown option '" + option + "' (nack, clkt, clkt=N, short=N, stretch=N, busy=US)";
    return false;
  }
  return true;
}

std::unique_ptr<I2cDevice> parse_device(const std::string& item, unsigned& address, std::string& why) {
  size_t at = item.find('@');
  if (at == std::string::npos) {
    why = "no '@address'";
    return nullptr;
  }
  std::string kind = item.substr(0, at);
  std::unique_ptr<I2cDevice> device;
  if (kind == "adc") {
    device = std::make_unique<AdcDevice>();
  } else if (kind == "mem") {
    device = std::make_unique<MemDevice>();
  } else if (kind == "eeprom") {
    device = std::make_unique<EepromDevice>();
  } else if (kind == "tmp105") {
    device = std::make_unique<Tmp105Device>();
  } else {
    why = "unknown device '" + kind + "' (adc, mem, eeprom or tmp105)";
    return nullptr;
  }

  // Only the first ':' after the '@' divides the entry, so a later one stays in the pairs, for
  // instance inside an image path.
  size_t colon = item.find(':', at);
  // Without a ':' the count is huge and substr() stops at the end of the entry; mem@0x50/short=2
  // gives the parts 0x50 and short=2.
  std::vector<std::string> parts = split(item.substr(at + 1, colon - at - 1), '/');
  uint64_t a = 0;
  if (!number(parts[0], a) || a > MAX_ADDRESS) {
    why = "address '" + parts[0] + "' is not 0 to 127";
    return nullptr;
  }
  address = static_cast<unsigned>(a);
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!parse_option(parts[i], device->quirks, why)) return nullptr;
  }

  if (colon == std::string::npos) return device;
  if (!set_pairs(item.substr(colon + 1), *device, why)) return nullptr;
  return device;
}

}  // namespace

bool parse_i2c_devices(const std::string& text, I2cBus& bus, std::string& why) {
  I2cBus parsed;
  if (!text.empty()) {
    for (const std::string& item : split(text, ';')) {
      unsigned address = 0;
      std::string problem;
      std::unique_ptr<I2cDevice> device = parse_device(item, address, problem);
      if (device == nullptr) {
        why = "'" + item + "': " + problem;
      } else if (parsed.count(address) != 0) {
        why = "'" + item + "': a device already answers at " + std::to_string(address);
        // Dropping the device sends a duplicate through the same failure exit as an entry that did
        // not parse.
        device = nullptr;
      }
      if (device == nullptr) {
        why += " (devices as kind@address[/option...][:key=value,...], e.g. adc@8:0=2748;mem@0x50/short=2)";
        return false;
      }
      parsed[address] = std::move(device);
    }
  }
  bus = std::move(parsed);
  return true;
}

}  // namespace hwsim
