// Formatted output as bytes on the wire, and the digit texts.
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <functional>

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
