/*
 * Pins down how delimited text is cut into fields and how a field is read as a number. Scanning
 * finds where one field ends, splitting turns a whole line into trimmed fields, and two readers
 * make doubles: one also says why a text is no finite number, the other takes plain short decimals
 * and declines the rest. The short reader is compared with std::from_chars bit by bit, over fixed,
 * random and evenly stepped numbers.
 */
#include "app/base/csv_lexer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemoxie::app {
namespace {

// The field's text is raw: doubled quotes stay doubled and a bare field keeps its \r. For a quoted
// field, end lies just past the closing quote, so in "x"y,z it is 3 and the stray y is left to the
// caller. An unclosed quote runs to the end of the text.
TEST(ScanField, FindsWhereEachFieldEnds) {
  struct Case {
    std::string_view text;
    std::size_t pos;
    std::string_view field;
    bool quoted;
    bool closed;
    std::size_t end;
  };
  const Case cases[] = {
      {"ab,cd", 0, "ab", false, true, 2},
      {"ab,cd", 3, "cd", false, true, 5},
      {"ab\ncd", 0, "ab", false, true, 2},
      {"ab\r\ncd", 0, "ab\r", false, true, 3},
      {"a,", 2, "", false, true, 2},
      {"\"a,b\",c", 0, "a,b", true, true, 5},
      {"\"say \"\"hi\"\"\"\n", 0, "say \"\"hi\"\"", true, true, 12},
      {"\"two\nlines\",x", 0, "two\nlines", true, true, 11},
      {"\"x\"y,z", 0, "x", true, true, 3},
      {"\"open,", 0, "open,", true, false, 6},
  };
  for (const Case& c : cases) {
    const ScannedField field = ScanField(c.text, c.pos, ',');
    EXPECT_EQ(field.text, c.field) << c.text;
    EXPECT_EQ(field.quoted, c.quoted) << c.text;
    EXPECT_EQ(field.closed, c.closed) << c.text;
    EXPECT_EQ(field.end, c.end) << c.text;
  }
}

TEST(SplitFields, TrimsBareFieldsAndUnquotes) {
  struct Case {
    std::string_view line;
    char delimiter;
    std::vector<std::string_view> fields;
  };
  const Case cases[] = {
      {" a , b ,c\r", ',', {"a", "b", "c"}}, {"a;;b", ';', {"a", "", "b"}},
      {"a\t b\t", '\t', {"a", "b", ""}},     {" \" a,b \" junk,c", ',', {" a,b ", "c"}},
      {"x,\"open", ',', {"x", "open"}},
  };
  // One vector serves all the cases, so SplitFields has to replace what the last call left, not
  // add to it.
  std::vector<std::string_view> fields;
  for (const Case& c : cases) {
    SplitFields(c.line, c.delimiter, &fields);
    EXPECT_EQ(fields, c.fields) << c.line;
  }
}

// Quotes mean nothing here: the comma inside "2, 3" splits it in two, where SplitFields would keep
// it whole.
TEST(SplitTrimmed, KeepsEmptyPiecesAndQuotes) {
  const std::vector<std::string_view> expected = {"10", "", "\"2", "3\""};
  EXPECT_EQ(SplitTrimmed(" 10 ,\t,\"2, 3\"", ','), expected);
}

TEST(ReadNumber, SaysWhatTheTextIs) {
  struct Case {
    std::string_view text;
    NumberText kind;
  };
  // Syntax is judged before size, so 1e999x is not a number while 1e999 is out of range.
  const Case cases[] = {
      {"", NumberText::kEmpty},           {"+", NumberText::kNotANumber},
      {"2x", NumberText::kNotANumber},    {"2,5", NumberText::kNotANumber},
      {" 1", NumberText::kNotANumber},    {"1e999x", NumberText::kNotANumber},
      {"1e999", NumberText::kOutOfRange}, {"-1e999", NumberText::kOutOfRange},
      {"nan", NumberText::kNotFinite},    {"-inf", NumberText::kNotFinite},
      {"+1e1", NumberText::kNumber},      {"-.5", NumberText::kNumber},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(ReadNumber(c.text, &value), c.kind) << c.text;
  }
}

double FromChars(std::string_view text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Comparing bits tells -0 from 0, which == on doubles would call equal.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The short decimals' quick division must give from_chars's double to the last bit: over random
// decimals of every length up to 15 digits with the point anywhere, and over every price of a
// tick of 0.01 or 0.0001 in a range bar files hold.
TEST(ReadShortDecimal, GivesTheDoubleFromCharsGives) {
  std::vector<std::string> numbers = {"0",
                                      "-0",
                                      "0.000",
                                      "-0.0",
                                      "5.",
                                      ".5",
                                      "007",
                                      "0.1",
                                      "0.3",
                                      "999999999999999",
                                      "0.00000000000001",
                                      "99999999999999.9",
                                      "9007199254740.99",
                                      "123456789.012345"};
  std::mt19937_64 random(2024);
  for (int i = 0; i < 1'000'000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 15);
    const int decimals = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 1));
    std::string text = random() % 4 == 0 ? "-" : "";
    for (int d = 0; d < digits; ++d) {
      // With 5 digits and 2 decimals the point goes in before digit 3, as in 123.45; with no
      // decimals d never gets that far and no point is written.
      if (d == digits - decimals) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    numbers.push_back(text);
  }
  char text[32];
  for (std::int64_t cents = 0; cents <= 1'000'000; ++cents) {
    // Adding 100 and dropping the first character keeps the leading zero: 5 cents give 105, then
    // "05", so 0.05.
    numbers.push_back(std::to_string(cents / 100) + "." +
                      std::to_string(cents % 100 + 100).substr(1));
    std::snprintf(text, sizeof text, "%lld.%04lld", static_cast<long long>(cents / 10000),
                  static_cast<long long>(cents % 10000));
    numbers.push_back(text);
  }
  for (const std::string& number : numbers) {
    double value = 0;
    ASSERT_TRUE(ReadShortDecimal(number, &value)) << number;
    ASSERT_EQ(Bits(value), Bits(FromChars(number))) << number;
  }
}

// Digits on both sides of the point count together, so -1234567890.123456 has 16 and is declined.
// A declined text must leave the value untouched, which the 7 shows.
TEST(ReadShortDecimal, LeavesTheRestToFromChars) {
  for (const std::string_view text :
       {"", "-", ".", "-.", "1.2.3", "1e3", "+1", "--1", "1-", "0x10", "inf", " 1", "1,5",
        "1234567890123456", "0.1234567890123456", "-1234567890.123456"}) {
    double value = 7;
    EXPECT_FALSE(ReadShortDecimal(text, &value)) << text;
    EXPECT_EQ(value, 7) << text;
  }
}

}  // namespace
}  // namespace brindlemoxie::app
