// SPDX-License-Identifier: MIT
#include "spi/spi_devices.h"

#include <vector>

#include "block.h"
#include "device_support/list_text.h"
#include "spi/devices/adc.h"
#include "spi/devices/flash.h"
#include "spi/devices/loopback.h"
#include "spi/held_select.h"

namespace hwsim {

namespace {

constexpr unsigned EVERY_CS = SPI_CHIP_SELECTS;

// Where a device answers: on a chip select of the controller (EVERY_CS: on
// each), or on a GPIO line.
struct Where {
  unsigned cs = EVERY_CS;
  int line = -1;
};

bool parse_select(const std::string& text, Where& where, std::string& why) {
  uint64_t n = 0;
  bool on_line = text.compare(0, 4, "gpio") == 0;
  if (!number(on_line ? text.substr(4) : text, n) || n >= (on_line ? GPIO_LINES : SPI_CHIP_SELECTS)) {
    why = "chip select '" + text + "' is not 0, 1, 2 or gpio0 to gpio" + std::to_string(GPIO_LINES - 1);
    return false;
  }
  if (on_line) {
    where.line = static_cast<int>(n);
  } else {
    where.cs = static_cast<unsigned>(n);
  }
  return true;
}

std::shared_ptr<SpiDevice> parse_device(const std::string& item, Where& where, std::string& why) {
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

  if (at != std::string::npos && !parse_select(parts[0].substr(at + 1), where, why)) return nullptr;
  uint64_t n = 0;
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

// The controller's CE0 and CE1 are BCM 8 and 7 in their alternate function 0.
int line_of(unsigned cs) { return cs == 0 ? 8 : cs == 1 ? 7 : -1; }

// Why `where` is taken already in `bus`, or empty.
std::string taken(const SpiBus& bus, const Where& where) {
  for (const LineSelected& d : bus.by_line) {
    if (static_cast<int>(d.line) == where.line) return "a device already answers on gpio" + std::to_string(d.line);
    if (static_cast<int>(d.line) == line_of(where.cs)) {
      return "chip select " + std::to_string(where.cs) + " is gpio" + std::to_string(d.line) +
             ", where a device already answers";
    }
  }
  if (where.line >= 0) {
    for (unsigned cs = 0; cs < 2; ++cs) {
      if (line_of(cs) == where.line && bus[cs] != nullptr) {
        return "gpio" + std::to_string(where.line) + " is chip select " + std::to_string(cs) +
               ", where a device already answers";
      }
    }
    return "";
  }
  return bus[where.cs] != nullptr ? "a device already answers on chip select " + std::to_string(where.cs) : "";
}

}  // namespace

bool parse_spi_devices(const std::string& text, SpiBus& bus, std::string& why) {
  SpiBus parsed;
  std::vector<std::string> items = text.empty() ? std::vector<std::string>{} : split(text, ';');
  for (const std::string& item : items) {
    Where where;
    std::string problem;
    std::shared_ptr<SpiDevice> device = parse_device(item, where, problem);
    if (device != nullptr && where.line < 0 && where.cs == EVERY_CS && items.size() > 1) {
      problem = "a device on every chip select must be the only one";
      device = nullptr;
    } else if (device != nullptr && !(problem = taken(parsed, where)).empty()) {
      device = nullptr;
    }
    if (device == nullptr) {
      why = "'" + item + "': " + problem +
            " (devices as kind[@cs|@gpioN][/option...][:key=value,...], e.g. flash@0;adc@1:0=512)";
      return false;
    }
    if (where.line >= 0) {
      parsed.by_line.push_back({static_cast<unsigned>(where.line), device});
    } else if (where.cs == EVERY_CS) {
      parsed.by_cs.fill(device);
    } else {
      parsed[where.cs] = device;
    }
  }
  bus = std::move(parsed);
  return true;
}

bool selects_by_its_line(const SpiBus& bus, unsigned cs) {
  return cs < 2 && bus[cs] != nullptr && bus[cs] != bus[cs ^ 1] && bus[cs]->select_wired();
}

}  // namespace hwsim
