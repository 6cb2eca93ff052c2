// SPDX-License-Identifier: MIT
// String, as a sketch uses it: building texts, reading them, changing them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "hwbridge/arduino/string.h"

using namespace hwb::arduino;

namespace {

struct TextCase {
  const char* name;
  std::function<String()> make;
  const char* text;
};

void expect_texts(const std::initializer_list<TextCase>& cases) {
  for (const auto& c : cases) {
    String s = c.make();
    EXPECT_STREQ(s.c_str(), c.text) << c.name;
    EXPECT_EQ(s.length(), std::strlen(c.text)) << c.name;
  }
}

String changed(const char* text, const std::function<void(String&)>& change) {
  String s(text);
  change(s);
  return s;
}

TEST(ArduinoStringText, FromNumbersAndCharacters) {
  expect_texts({
      {"char", [] { return String('a'); }, "a"},
      {"byte is a number", [] { return String(static_cast<uint8_t>(65)); }, "65"},
      {"int", [] { return String(-5); }, "-5"},
      {"int min", [] { return String(INT_MIN); }, "-2147483648"},
      {"unsigned", [] { return String(4294967295U); }, "4294967295"},
      // Lower-case letters, unlike print's; no sign outside base 10.
      {"hex", [] { return String(255, 16); }, "ff"},
      {"bin", [] { return String(5, 2); }, "101"},
      {"base 36", [] { return String(35, 36); }, "z"},
      {"negative hex", [] { return String(-1, 16); }, "ffffffff"},
      {"negative long hex", [] { return String(-1LL, 16); }, "ffffffffffffffff"},
      {"bad base", [] { return String(-10, 40); }, "-10"},
      {"double", [] { return String(3.14159); }, "3.14"},
      {"float places", [] { return String(1.5f, 3); }, "1.500"},
      // Right-aligned in places + 2: only one digit and no places shows it.
      {"rounded half up", [] { return String(2.5, 0); }, " 3"},
      {"no places", [] { return String(3.14159, 0); }, " 3"},
      {"no places, two digits", [] { return String(12.0, 0); }, "12"},
      {"no places, negative", [] { return String(-3.0, 0); }, "-3"},
      {"overflow, aligned too", [] { return String(1e10); }, " ovf"},
      {"counted", [] { return String("abc", 2); }, "ab"},
      {"flash", [] { return String(F("flash")); }, "flash"},
  });
}

TEST(ArduinoStringText, Joined) {
  expect_texts({
      {"chain", [] { return String("a") + 1 + 'b'; }, "a1b"},
      {"text first", [] { return "x=" + String(5); }, "x=5"},
      {"char first", [] { return 'c' + String("d"); }, "cd"},
      {"number first", [] { return 7 + String("d"); }, "7d"},
      {"numbers",
       [] { return String("v") + 2.5 + ' ' + 2.5f + ' ' + 3u + ' ' + static_cast<uint8_t>(200) + ' ' + -3L; },
       "v2.50 2.50 3 200 -3"},
      {"flash", [] { return String("a") + F("b"); }, "ab"},
      {"two Strings", [] { return String("a") + String("b"); }, "ab"},
      {"+= numbers",
       [] {
         return changed("n", [](String& s) {
           s += 12;
           s += 'x';
           s += 0.5;
         });
       },
       "n12x0.50"},
      {"+= itself", [] { return changed("ab", [](String& s) { s += s; }); }, "abab"},
      {"concat itself",
       [] {
         return changed("ab", [](String& s) {
           s.concat(s);
           s.concat(s);
         });
       },
       "abababab"},
  });
}

TEST(ArduinoStringText, Changed) {
  expect_texts({
      {"substring", [] { return String("hello").substring(1, 3); }, "el"},
      {"substring swapped", [] { return String("hello").substring(3, 1); }, "el"},
      {"substring to end", [] { return String("hello").substring(2); }, "llo"},
      {"substring past end", [] { return String("hello").substring(1, 100); }, "ello"},
      {"substring at end", [] { return String("hello").substring(5); }, ""},
      {"replace", [] { return changed("a.b.c", [](String& s) { s.replace(".", "::"); }); }, "a::b::c"},
      {"replace left to right", [] { return changed("aaa", [](String& s) { s.replace("aa", "b"); }); }, "ba"},
      {"replace by nothing", [] { return changed("abc", [](String& s) { s.replace("abc", ""); }); }, ""},
      {"replace nothing", [] { return changed("abc", [](String& s) { s.replace("", "x"); }); }, "abc"},
      {"replace absent", [] { return changed("abc", [](String& s) { s.replace("z", "x"); }); }, "abc"},
      {"replace char", [] { return changed("banana", [](String& s) { s.replace('a', 'o'); }); }, "bonono"},
      {"remove to end", [] { return changed("hello", [](String& s) { s.remove(2); }); }, "he"},
      {"remove count", [] { return changed("hello", [](String& s) { s.remove(1, 2); }); }, "hlo"},
      {"remove past end", [] { return changed("hello", [](String& s) { s.remove(4, 100); }); }, "hell"},
      {"remove out of range", [] { return changed("hello", [](String& s) { s.remove(9); }); }, "hello"},
      {"upper", [] { return changed("Mixed 1\xe9", [](String& s) { s.toUpperCase(); }); }, "MIXED 1\xe9"},
      {"lower", [] { return changed("Mixed 1", [](String& s) { s.toLowerCase(); }); }, "mixed 1"},
      {"trim", [] { return changed("  \t x y \r\n", [](String& s) { s.trim(); }); }, "x y"},
      {"trim all", [] { return changed(" \n ", [](String& s) { s.trim(); }); }, ""},
      {"setCharAt",
       [] {
         return changed("abc", [](String& s) {
           s.setCharAt(1, 'X');
           s.setCharAt(3, 'Y');
         });
       },
       "aXc"},
      {"[] past end",
       [] {
         return changed("abc", [](String& s) {
           s[3] = 'Y';
           s[0] = 'A';
         });
       },
       "Abc"},
  });
}

TEST(ArduinoStringRead, Positions) {
  const String hello("hello");
  const struct {
    const char* name;
    long found;
    long expected;
  } cases[] = {
      {"indexOf char", hello.indexOf('l'), 2},
      {"indexOf char from", hello.indexOf('l', 3), 3},
      {"indexOf char absent", hello.indexOf('z'), -1},
      {"indexOf char from past end", hello.indexOf('h', 10), -1},
      {"indexOf text", hello.indexOf("lo"), 3},
      {"indexOf text from", hello.indexOf("l", 3), 3},
      {"indexOf empty", hello.indexOf(""), 0},
      {"indexOf empty at end", hello.indexOf("", 5), -1},
      {"indexOf in empty", String().indexOf(""), -1},
      {"lastIndexOf char", hello.lastIndexOf('l'), 3},
      {"lastIndexOf char from", hello.lastIndexOf('l', 2), 2},
      {"lastIndexOf char at 0", hello.lastIndexOf('h', 0), 0},
      {"lastIndexOf char in empty", String().lastIndexOf('a'), -1},
      {"lastIndexOf text", String("hellohello").lastIndexOf("hello"), 5},
      {"lastIndexOf text from", String("hellohello").lastIndexOf("hello", 4), 0},
      {"lastIndexOf text before from", hello.lastIndexOf("ll", 1), -1},
      {"lastIndexOf whole", hello.lastIndexOf("hello"), 0},
      {"lastIndexOf longer", hello.lastIndexOf("hello!"), -1},
      {"lastIndexOf empty", hello.lastIndexOf(""), -1},
      {"charAt", hello.charAt(1), 'e'},
      {"charAt past end", hello.charAt(5), 0},
      {"[] past end", hello[99], 0},
      {"toInt", String("123").toInt(), 123},
      {"toInt spaces sign rest", String("  -42abc").toInt(), -42},
      {"toInt plus", String("+7").toInt(), 7},
      {"toInt point", String("3.9").toInt(), 3},
      {"toInt none", String("abc").toInt(), 0},
      {"toInt empty", String().toInt(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.found, c.expected) << c.name;
  EXPECT_FLOAT_EQ(String("3.25").toFloat(), 3.25f);
  EXPECT_FLOAT_EQ(String(" -1.5e2x").toFloat(), -150.0f);
  EXPECT_EQ(String("x").toFloat(), 0.0f);
  EXPECT_DOUBLE_EQ(String("0.1").toDouble(), 0.1);
}

TEST(ArduinoStringRead, Comparisons) {
  const struct {
    const char* name;
    bool result;
  } cases[] = {
      {"==", String("abc") == String("abc")},
      {"== text", String("abc") == "abc"},
      {"text ==", "abc" == String("abc")},
      {"!= length", String("abc") != "ab"},
      {"text !=", "abd" != String("abc")},
      {"<", String("abc") < "abd"},
      {"< prefix", String("ab") < String("abc")},
      {">", String("b") > String("a")},
      {"<= equal", String("a") <= String("a")},
      {">= equal", String("a") >= String("a")},
      {"compareTo", String("a").compareTo("b") < 0},
      {"equals", String("x").equals("x")},
      {"equalsIgnoreCase", String("HeLLo").equalsIgnoreCase("hello")},
      {"equalsIgnoreCase length", !String("hello").equalsIgnoreCase("hell")},
      {"startsWith", String("hello").startsWith("he")},
      {"startsWith longer", !String("he").startsWith("hello")},
      {"startsWith empty", String("hello").startsWith("")},
      {"startsWith offset", String("hello").startsWith("lo", 3)},
      {"startsWith offset past", !String("hello").startsWith("lo", 4)},
      {"endsWith", String("hello").endsWith("lo")},
      {"endsWith longer", !String("lo").endsWith("hello")},
      {"endsWith empty", String("hello").endsWith("")},
      {"isEmpty", String().isEmpty() && !String("a").isEmpty()},
      {"empty is valid", static_cast<bool>(String())},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.result) << c.name;
}

TEST(ArduinoStringRead, CopiedOut) {
  const String hello("hello");
  char out[4] = "zzz";
  hello.toCharArray(out, sizeof out);
  EXPECT_STREQ(out, "hel");
  hello.toCharArray(out, sizeof out, 3);
  EXPECT_STREQ(out, "lo");
  hello.toCharArray(out, sizeof out, 10);
  EXPECT_STREQ(out, "");
  unsigned char bytes[2] = {'q', 'q'};
  hello.getBytes(bytes, 0);
  EXPECT_EQ(bytes[0], 'q');
  std::string walked;
  for (char c : hello) walked += c;
  EXPECT_EQ(walked, "hello");
}

// Reserved room is kept: appends within it do not move the text.
TEST(ArduinoStringMemory, ReserveKeepsTheBuffer) {
  String s;
  ASSERT_EQ(s.reserve(100), 1);
  const char* buffer = s.c_str();
  for (int i = 0; i < 100; ++i) s += 'x';
  EXPECT_EQ(s.c_str(), buffer);
  EXPECT_EQ(s.length(), 100U);
  // Room that cannot be had: 0, and the text as it was.
  EXPECT_EQ(s.reserve(UINT_MAX), 0);
  EXPECT_EQ(s.length(), 100U);
}

// A String from a null pointer is invalid: false, empty, equal to "", and
// valid again once something is appended.
TEST(ArduinoStringMemory, InvalidFromNull) {
  String s(static_cast<const char*>(nullptr));
  EXPECT_FALSE(s);
  EXPECT_EQ(s.c_str(), nullptr);
  EXPECT_EQ(s.length(), 0U);
  EXPECT_TRUE(s == "");
  EXPECT_TRUE(s == String(""));
  EXPECT_EQ(s.concat(static_cast<const char*>(nullptr)), 0);
  String copy(s);
  EXPECT_FALSE(copy);
  s += "x";
  EXPECT_TRUE(s);
  EXPECT_STREQ(s.c_str(), "x");
}

}  // namespace
