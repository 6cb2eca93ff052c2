// SPDX-License-Identifier: MIT
#include "spi/spi_devices.h"

#include <vector>

#include "device_support/list_text.h"
#include "spi/devices/adc.h"
#include "spi/devices/flash.h"
#include "spi/devices/loopback.h"
#include "spi/held_select.h"

namespace hwsim {

namespace {

constexpr unsigned EVERY_CS = SPI_CHIP_SELECTS;

std::shared_ptr<SpiDevice> parse_device(const std::string& item, unsigned& cs, std::string& why) {
  size_t colon = item.find(':');
  std::vector<std::string> parts = split(item.substr(0, colon), '/');
  size_t at = parts[0].find('@');
  std::string kind = parts[0].substr(0, at);
  std::shared_ptr<SpiDevice> device;
  if (kind == "loopback") {
    device = std::make_shared<LoopbackDevice>();
  } else if (kind == "flash") {
    device = std::make_shared<FlashDevice>();
  } else if (kind == "adc") {
    device = std::make_shared<SpiAdcDevice>();
  } else {
    why = "unknown device '" + kind + "' (loopback, flash or adc)";
    return nullptr;
  }

  cs = EVERY_CS;
  uint64_t n = 0;
  if (at != std::string::npos) {
    std::string text = parts[0].substr(at + 1);
    if (!number(text, n) || n >= SPI_CHIP_SELECTS) {
      why = "chip select '" + text + "' is not 0, 1 or 2";
      return nullptr;
    }
    cs = static_cast<unsigned>(n);
  }
  bool held = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "held") {
      held = true;
      continue;
    }
    size_t eq = parts[i].find('=');
    if (eq == std::string::npos || !number(parts[i].substr(eq + 1), n) || !device->option(parts[i].substr(0, eq), n)) {
      why = "unknown option '" + parts[i] + "' (" + device->options() + ")";
      return nullptr;
    }
  }

  if (colon != std::string::npos && !set_pairs(item.substr(colon + 1), *device, why)) return nullptr;
  return held ? std::make_shared<HeldSelect>(device) : device;
}

}  // namespace

bool parse_spi_devices(const std::string& text, SpiBus& bus, std::string& why) {
  SpiBus parsed;
  std::vector<std::string> items = text.empty() ? std::vector<std::string>{} : split(text, ';');
  for (const std::string& item : items) {
    unsigned cs = 0;
    std::string problem;
    std::shared_ptr<SpiDevice> device = parse_device(item, cs, problem);
    if (device != nullptr && cs == EVERY_CS && items.size() > 1) {
      problem = "a device on every chip select must be the only one";
      device = nullptr;
    } else if (device != nullptr && parsed[cs] != nullptr) {
      problem = "a device already answers on chip select " + std::to_string(cs);
      device = nullptr;
    }
    if (device == nullptr) {
      why = "'" + item + "': " + problem +
            " (devices as kind[@cs][/option...][:key=value,...], e.g. flash@0;adc@1:0=512)";
      return false;
    }
    if (cs == EVERY_CS) {
      parsed.fill(device);
    } else {
      parsed[cs] = device;
    }
  }
  bus = std::move(parsed);
  return true;
}

bool selects_by_its_line(const SpiBus& bus, unsigned cs) {
  return cs < 2 && bus[cs] != nullptr && bus[cs] != bus[cs ^ 1] && bus[cs]->select_wired();
}

}  // namespace hwsim
