// UTF-8 and GBK, on whichever system the test runs: POSIX here, Windows under Wine.
#include "app/base/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/base/platform.h"

namespace brindlemoxie::app {
namespace {

TEST(IsUtf8, FindsTheFirstByteThatIsNot) {
  struct Case {
    std::string_view text;
    bool ascii;
    bool utf8;
    std::size_t badOffset;
  };
  const Case cases[] = {
      {"", true, true, 0},
      {"Date,Close", true, true, 0},
      {"日期,收盘", false, true, 0},
      {"\xF0\x9F\x93\x88", false, true, 0},   // U+1F4C8
      {"ab\xC8\xD5", false, false, 2},        // 日 in GBK
      {"\xC0\xAF", false, false, 0},          // an overlong '/'
      {"\xED\xA0\x80", false, false, 0},      // a surrogate
      {"a\xE6\x97", false, false, 1},         // cut short
      {"\xF4\x90\x80\x80", false, false, 0},  // past U+10FFFF
      {"twenty-one bytes, then \xE6\x97\xA5", false, true, 0},
  };
  for (const Case& c : cases) {
    std::size_t bad = 99;
    EXPECT_EQ(IsAscii(c.text), c.ascii) << c.text;
    EXPECT_EQ(IsUtf8(c.text, &bad), c.utf8) << c.text;
    if (!c.utf8) {
      EXPECT_EQ(bad, c.badOffset) << c.text;
    }
  }
}

TEST(Gb18030ToUtf8, ReadsGbkAndSaysWhereItStops) {
  std::string utf8;
  std::size_t bad = 0;
  ASSERT_TRUE(Gb18030ToUtf8("\xC8\xD5\xC6\xDA,\xCA\xB1\xBC\xE4\r\n2024", &utf8, &bad));
  EXPECT_EQ(utf8, "日期,时间\r\n2024");
  EXPECT_TRUE(Gb18030ToUtf8("", &utf8, &bad));
  EXPECT_EQ(utf8, "");
  EXPECT_FALSE(Gb18030ToUtf8("Date\n\xC8\xD5\xFF\n", &utf8, &bad));
  EXPECT_LE(bad, 7u);  // the line, where the system tells no more
  EXPECT_GE(bad, 5u);
}

TEST(PathForPeople, ShowsEachPartAsItsPeopleWroteIt) {
  struct Case {
    std::string_view path;
    std::string_view shown;
  };
  const Case cases[] = {
      {"data/rb.csv", "data/rb.csv"},
      {"数据/螺纹.csv", "数据/螺纹.csv"},
      {"数据/\xC2\xDD\xCE\xC6.csv", "数据/螺纹.csv"},  // a GBK name in a UTF-8 folder
      {"\xFF\xFE/x.csv", "\\xFF\\xFE/x.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathForPeople(c.path), c.shown) << c.path;
}

}  // namespace
}  // namespace brindlemoxie::app
