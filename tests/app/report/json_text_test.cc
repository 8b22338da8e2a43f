/*
 * Checks the functions that append JSON text to a string: quoted strings, numbers, and fields that
 * become one or the other. The expected texts are exact, because the output has to be valid JSON
 * and also has to sit inside an HTML script element without ending it. A round trip through
 * nlohmann::json shows that the escapes still mean the original text.
 */
#include "app/report/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brindlemoxie::app {
namespace {

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

TEST(JsonString, EscapesWhatJsonAndTheScriptElementRequire) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  const Case cases[] = {
      {"N=12.5", R"("N=12.5")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string_view("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"</script><script>alert(1)</script>",
       R"("\u003c/script>\u003cscript>alert(1)\u003c/script>")"},
      {"<!-- <script>", R"("\u003c!-- \u003cscript>")"},
      {"</SCRIPT", R"("\u003c/SCRIPT")"},
      {"上海期货交易所", "\"上海期货交易所\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(JsonString, ReplacesBytesThatAreNotUtf8) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  // EF BF BD is U+FFFD, the replacement character. One is written per rejected byte, not per
  // sequence: the three bytes of the surrogate give three, the four bytes past U+10FFFF give four.
  const Case cases[] = {
      {"a\xff!", "\"a\xEF\xBF\xBD!\""},                              // never a UTF-8 byte
      {"\xC9\xCF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // GBK
      {"\xe4\xb8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // cut short at the end
      {"\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong '/'
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xf4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // > U+10FFFF
      {"\xf0\x9f\x93\x88", "\"\xf0\x9f\x93\x88\""},  // U+1F4C8 stays
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json);
}

TEST(JsonString, ReadsBackAsTheSameText) {
  const std::string_view texts[] = {
      "",          "plain", "ExitLowestPrice=3852.5", "quote \" backslash \\ slash /",
      "</script>", "<!--",  "tab\tnew\nline",         std::string_view("nul\0byte", 8),
      "€ and 中",
  };
  for (const std::string_view text : texts) {
    const std::string json = JsonString(text);
    EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), text);
    // Parsing would accept a raw `<` as well, so the round trip alone would not notice a lost
    // escape.
    EXPECT_EQ(json.find('<'), std::string::npos) << json;
  }
}

TEST(JsonNumber, AcceptsJsonsGrammarOnly) {
  struct Case {
    std::string_view text;
    bool number;
  };
  const Case cases[] = {
      {"0", true},      {"-0", true},    {"3852", true},   {"0.5", true},
      {"-12.25", true}, {"1e-05", true}, {"1E+308", true}, {"1.7976931348623157e+308", true},
      {"", false},      {"-", false},    {"+1", false},    {".5", false},
      {"5.", false},    {"007", false},  {"1e", false},    {"1e+", false},
      {"inf", false},   {"nan", false},  {"0x10", false},  {" 1", false},
      {"1 ", false},    {"long", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsJsonNumber(c.text), c.number) << c.text;
}

TEST(JsonField, KeepsTheHostsNumbersAndQuotesTheRest) {
  struct Case {
    std::string_view field;
    std::string_view json;
  };
  // A field that is a JSON number is copied digit for digit, an empty one becomes null, and the
  // rest is quoted: "007" has leading zeros, which JSON does not allow.
  const Case cases[] = {
      {"", "null"},
      {"3852.6000000000004", "3852.6000000000004"},
      {"1.7976931348623157e+308", "1.7976931348623157e+308"},
      {"gap", R"("gap")"},
      {"inf", R"("inf")"},
      {"007", R"("007")"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonField(out, c.field);
    EXPECT_EQ(out, c.json);
  }
}

TEST(JsonNumber, WritesNullForWhatJsonCannotHold) {
  std::string out;
  for (const double value :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 0.1, -2.5, 1e20}) {
    // Appends to what `out` already holds; the space keeps neighbouring values apart.
    AppendJsonNumber(out, value);
    out.push_back(' ');
  }
  EXPECT_EQ(out, "null null null 0.1 -2.5 1e+20 ");
}

}  // namespace
}  // namespace brindlemoxie::app
