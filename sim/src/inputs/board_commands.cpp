// SPDX-License-Identifier: MIT
#include "inputs/board_commands.h"

#include <cstdlib>
#include <cstring>

#include "board_header.h"
#include "escaped_text.h"
#include "gpio/gpio_model.h"
#include "uart/uart_peer.h"

namespace hwsim {

namespace {

constexpr int FIRST_PIN = 2;
constexpr int LAST_PIN = 13;

bool digits(const std::string& text, unsigned long& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::strtoul(text.c_str(), nullptr, 10);
  return true;
}

// "pin2=1" or "gpio18=0".
bool parse_level(const std::string& word, BoardCommand& c, std::string& why) {
  size_t eq = word.find('=');
  std::string name = word.substr(0, eq);
  c.board_pin = name.rfind("pin", 0) == 0;
  size_t prefix = c.board_pin ? 3 : name.rfind("gpio", 0) == 0 ? 4 : 0;
  unsigned long number = 0;
  std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
  if (prefix == 0 || !digits(name.substr(prefix), number) || (value != "0" && value != "1")) {
    why = quoted(word) + " is not pinN=0|1, gpioN=0|1 or uart \"text\"";
    return false;
  }
  if (c.board_pin && (number < FIRST_PIN || number > LAST_PIN)) {
    why = quoted(word) + ": there is no board pin " + std::to_string(number) + " (pins 2 to 13)";
    return false;
  }
  if (!c.board_pin && number >= GPIO_LINES) {
    why = quoted(word) + ": there is no GPIO line " + std::to_string(number) + " (lines 0 to 53)";
    return false;
  }
  c.kind = BoardCommand::Kind::level;
  c.number = static_cast<unsigned>(number);
  c.level = value == "1";
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A double-quoted text from `at` on, with the escapes \r \n \t \0 \\ \" and
// \xHH; `at` ends past the closing quote.
bool parse_quoted(const std::string& text, size_t& at, std::string& bytes, std::string& why) {
  if (at >= text.size() || text[at] != '"') {
    why = "uart needs a text in double quotes, e.g. uart \"OK\\r\\n\"";
    return false;
  }
  for (++at; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (c != '\\') {
      bytes += c;
      continue;
    }
    if (++at >= text.size()) break;
    switch (char e = text[at]) {
      case 'r': bytes += '\r'; break;
      case 'n': bytes += '\n'; break;
      case 't': bytes += '\t'; break;
      case '0': bytes += '\0'; break;
      case '\\':
      case '"': bytes += e; break;
      case 'x': {
        int hi = at + 1 < text.size() ? hex_digit(text[at + 1]) : -1;
        int lo = at + 2 < text.size() ? hex_digit(text[at + 2]) : -1;
        if (hi < 0 || lo < 0) {
          why = "\\x needs two hexadecimal digits";
          return false;
        }
        bytes += static_cast<char>(hi * 16 + lo);
        at += 2;
        break;
      }
      default: why = "unknown escape \\" + escaped(&e, 1, '\''); return false;
    }
  }
  why = "the text of uart has no closing quote";
  return false;
}

}  // namespace

bool parse_commands(const std::string& text, std::vector<BoardCommand>& commands, std::string& why) {
  size_t at = 0;
  for (;;) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string::npos || text[at] == '#') return true;
    size_t end = text.find_first_of(" \t", at);
    std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    BoardCommand c;
    if (word == "uart") {
      at = text.find_first_not_of(" \t", end);
      if (at == std::string::npos) at = text.size();
      c.kind = BoardCommand::Kind::uart;
      if (!parse_quoted(text, at, c.bytes, why)) return false;
      if (at < text.size() && text[at] != ' ' && text[at] != '\t') {
        why = "a blank must follow the text of uart";
        return false;
      }
    } else {
      if (!parse_level(word, c, why)) return false;
      at = end == std::string::npos ? text.size() : end;
    }
    commands.push_back(std::move(c));
  }
}

void run_command(const BoardCommand& command) {
  if (command.kind == BoardCommand::Kind::uart) {
    if (UartLink* link = board_uart_link()) {
      link->send(reinterpret_cast<const uint8_t*>(command.bytes.data()), command.bytes.size());
    }
    return;
  }
  int line = command.board_pin ? header_line(static_cast<int>(command.number)) : static_cast<int>(command.number);
  if (line >= 0) set_input_level(static_cast<unsigned>(line), command.level);
}

}  // namespace hwsim
