// SPDX-License-Identifier: MIT
// Formatted output as bytes on the wire, and the digit texts.
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>

#include "serial_pty.h"

using serialtest::SerialOnPty;

namespace {

constexpr char MARK = '\x1e';

struct RenderCase {
  const char* name;
  std::function<void()> call;
  std::string wire;
  friend void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }
};

class Render : public SerialOnPty, public testing::WithParamInterface<RenderCase> {};

TEST_P(Render, SendsExactlyThisText) {
  GetParam().call();
  Serial.print(MARK);
  EXPECT_EQ(pty.receive_until(MARK), GetParam().wire);
}

const std::string ones32(32, '1');
const std::string nul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, Render,
    testing::Values(
        // A byte in each representation.
        RenderCase{"byte_bin_5", [] { Serial.print(5, REPR_BIN); }, "101"},
        RenderCase{"byte_bin_200", [] { Serial.print(200, REPR_BIN); }, "11001000"},
        RenderCase{"byte_bin_0", [] { Serial.print(0, REPR_BIN); }, ""},
        RenderCase{"byte_oct_8", [] { Serial.print(8, REPR_OCT); }, "10"},
        RenderCase{"byte_hex_255", [] { Serial.print(255, REPR_HEX); }, "ff"},
        RenderCase{"byte_dec_200", [] { Serial.print(200, REPR_DEC); }, "200"},
        RenderCase{"byte_itself", [] { Serial.print(65, REPR_BYTE); }, "A"},
        RenderCase{"byte_itself_nul", [] { Serial.print(0, REPR_BYTE); }, nul},
        RenderCase{"byte_unknown_rep", [] { Serial.print(65, static_cast<Representation>(7)); }, ""},
        // Integers as lines: negative values as their 32-bit pattern.
        RenderCase{"int_hex_minus1", [] { Serial.println(-1, REPR_HEX); }, "ffffffff\r\n"},
        RenderCase{"int_bin_minus1", [] { Serial.println(-1, REPR_BIN); }, ones32 + "\r\n"},
        RenderCase{"int_oct_minus1", [] { Serial.println(-1, REPR_OCT); }, "37777777777\r\n"},
        RenderCase{"int_dec_minus5", [] { Serial.println(-5, REPR_DEC); }, "-5\r\n"},
        RenderCase{"int_dec_min", [] { Serial.println(INT_MIN, REPR_DEC); }, "-2147483648\r\n"},
        RenderCase{"int_bin_0", [] { Serial.println(0, REPR_BIN); }, "\r\n"},
        RenderCase{"int_hex_0", [] { Serial.println(0, REPR_HEX); }, "0\r\n"},
        // The choices for a representation without a digit text.
        RenderCase{"int_byte", [] { Serial.println(66, REPR_BYTE); }, "B\r\n"},
        RenderCase{"int_byte_low_byte", [] { Serial.println(0x141, REPR_BYTE); }, "A\r\n"},
        RenderCase{"int_byte_nul", [] { Serial.println(0, REPR_BYTE); }, "\r\n"},
        RenderCase{"int_unknown_rep", [] { Serial.println(5, static_cast<Representation>(9)); }, "\r\n"},
        // Fixed point, rounded as printf rounds.
        RenderCase{"float_2", [] { Serial.println(3.14159f, 2); }, "3.14\r\n"},
        RenderCase{"float_3", [] { Serial.print(10.0f, 3); }, "10.000"},
        RenderCase{"float_negative", [] { Serial.println(-0.5f, 1); }, "-0.5\r\n"},
        RenderCase{"float_0_digits", [] { Serial.print(7.25f, 0); }, "7"},
        RenderCase{"float_negative_digits", [] { Serial.print(7.25f, -3); }, "7"},
        RenderCase{"float_rounds_up", [] { Serial.print(0.996f, 2); }, "1.00"},
        RenderCase{"float_largest", [] { Serial.println(FLT_MAX, 0); }, "340282346638528859811704183484516925440\r\n"},
        // Texts and characters as lines.
        RenderCase{"line_text", [] { Serial.println("AT"); }, "AT\r\n"},
        RenderCase{"line_empty", [] { Serial.println(""); }, "\r\n"},
        RenderCase{"line_char", [] { Serial.println('A'); }, "A\r\n"},
        RenderCase{"line_nul_char", [] { Serial.println('\0'); }, "\r\n"}),
    [](const testing::TestParamInfo<RenderCase>& i) { return i.param.name; });

// Numbers written as Arduino code writes them: each call and its bytes.
// Where a call also compiled before, by narrowing its number to a char or a
// byte, the old bytes are in the comment.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ArduinoCalls, Render,
    testing::Values(
        RenderCase{"int_zero", [] { Serial.print(0); }, "0"},  // did not compile
        RenderCase{"int", [] { Serial.print(42); }, "42"},  // was "*"
        RenderCase{"int_negative", [] { Serial.print(-42); }, "-42"},
        RenderCase{"int_min", [] { Serial.print(INT_MIN); }, "-2147483648"},
        RenderCase{"int_line", [] { Serial.println(7); }, "7\r\n"},  // was BEL CR LF
        RenderCase{"int_line_zero", [] { Serial.println(0); }, "0\r\n"},  // did not compile
        RenderCase{"short_promotes", [] { Serial.print(short{-3}); }, "-3"},
        RenderCase{"bool_promotes", [] { Serial.print(true); }, "1"},
        RenderCase{"byte_digits", [] { Serial.print(byte{200}); }, "200"},  // was the byte 200
        RenderCase{"byte_line", [] { Serial.println(byte{7}); }, "7\r\n"},
        RenderCase{"char_itself", [] { Serial.print('A'); }, "A"},
        RenderCase{"unsigned_max", [] { Serial.print(UINT_MAX); }, "4294967295"},
        RenderCase{"long_min", [] { Serial.print(LONG_MIN); }, std::to_string(LONG_MIN)},
        RenderCase{"ulong_max_hex", [] { Serial.print(ULONG_MAX, HEX); }, std::string(2 * sizeof(long), 'F')},
        RenderCase{"int64_min", [] { Serial.println(INT64_MIN); }, "-9223372036854775808\r\n"},
        RenderCase{"uint64_max_bin", [] { Serial.print(UINT64_MAX, BIN); }, std::string(64, '1')},
        // Arduino's bases: upper-case hex, zero as "0", negative values as
        // the pattern of their own width except in DEC.
        RenderCase{"dec_300", [] { Serial.print(300, DEC); }, "300"},
        RenderCase{"hex", [] { Serial.print(78, HEX); }, "4E"},
        RenderCase{"oct", [] { Serial.print(78, OCT); }, "116"},
        RenderCase{"bin", [] { Serial.print(78, BIN); }, "1001110"},
        RenderCase{"bin_zero", [] { Serial.print(0, BIN); }, "0"},
        RenderCase{"hex_zero_line", [] { Serial.println(0u, HEX); }, "0\r\n"},
        RenderCase{"hex_minus1", [] { Serial.print(-1, HEX); }, "FFFFFFFF"},
        RenderCase{"bin_minus1_line", [] { Serial.println(-1, BIN); }, ones32 + "\r\n"},
        RenderCase{"dec_negative_line", [] { Serial.println(-5L, DEC); }, "-5\r\n"},
        RenderCase{"byte_hex", [] { Serial.print(byte{255}, HEX); }, "FF"},
        RenderCase{"base_36", [] { Serial.print(35, static_cast<NumberBase>(36)); }, "Z"},
        RenderCase{"base_1_is_dec", [] { Serial.print(12, static_cast<NumberBase>(1)); }, "12"},
        // The library's representations with any int: no narrowing to a byte.
        RenderCase{"repr_dec_300", [] { Serial.print(300, REPR_DEC); }, "300"},  // was "44"
        RenderCase{"repr_hex_minus1", [] { Serial.print(-1, REPR_HEX); }, "ffffffff"},  // was "ff"
        RenderCase{"repr_bin_zero", [] { Serial.print(0, REPR_BIN); }, ""},
        RenderCase{"repr_byte_low_byte", [] { Serial.print(0x141, REPR_BYTE); }, "A"},
        RenderCase{"repr_byte_char", [] { Serial.print('A', REPR_BYTE); }, "A"},
        RenderCase{"repr_hex_high_char", [] { Serial.print('\xE9', REPR_HEX); }, "e9"},  // a signed char too
        RenderCase{"repr_bin_of_byte", [] { Serial.print(byte{0}, REPR_BIN); }, ""},
        // Values with a point: 2 digits unless told, at float precision.
        RenderCase{"double_line", [] { Serial.println(3.14); }, "3.14\r\n"},  // was 0x03 CR LF
        RenderCase{"double", [] { Serial.print(2.5); }, "2.50"},
        RenderCase{"float_default", [] { Serial.print(1.005f); }, "1.00"},
        RenderCase{"double_0_digits", [] { Serial.print(1.23456, 0); }, "1"},
        RenderCase{"double_as_float", [] { Serial.print(0.1, 10); }, "0.1000000015"},
        RenderCase{"empty_line", [] { Serial.println(); }, "\r\n"}),
    [](const testing::TestParamInfo<RenderCase>& i) { return i.param.name; });
// clang-format on

// A number as the base would have printed a float ("42.00" for base 2):
// it does not compile.
template <typename Base, typename = void>
struct PrintsWithBase : std::false_type {};
template <typename Base>
struct PrintsWithBase<Base, std::void_t<decltype(Serial.print(42, std::declval<Base>()))>> : std::true_type {};
static_assert(!PrintsWithBase<int>::value);
static_assert(PrintsWithBase<NumberBase>::value && PrintsWithBase<Representation>::value);

TEST_F(SerialOnPty, LongLinesGoOutWhole) {
  // More than the pty holds: the far end must read while the line goes out.
  std::string text(100000, 'x');
  std::string got;
  std::thread reader([&] { got = pty.receive(text.size() + 2); });
  Serial.println(text.c_str());
  reader.join();
  EXPECT_EQ(got, text + "\r\n");
}

struct DigitsCase {
  char* (SerialPi::*fn)(int);
  int value;
  const char* text;
};

TEST(DigitTexts, AreFreshHeapTextsOwnedByTheCaller) {
  const DigitsCase cases[] = {
      {&SerialPi::int2bin, 6, "110"},
      {&SerialPi::int2bin, 0, ""},
      {&SerialPi::int2bin, INT_MIN, "10000000000000000000000000000000"},
      {&SerialPi::int2hex, 255, "ff"},
      {&SerialPi::int2hex, -1, "ffffffff"},
      {&SerialPi::int2hex, 0, "0"},
      {&SerialPi::int2oct, -1, "37777777777"},
      {&SerialPi::int2oct, 8, "10"},
      {&SerialPi::int2oct, 0, "0"},
  };
  for (const DigitsCase& c : cases) {
    char* a = (Serial.*c.fn)(c.value);
    char* b = (Serial.*c.fn)(c.value);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, c.text) << c.value;
    EXPECT_NE(a, b);  // each call its own text
    std::free(a);
    std::free(b);
  }
}

}  // namespace
