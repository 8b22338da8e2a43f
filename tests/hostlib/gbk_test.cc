// The conversion of exchange names, given in UTF-8, to the GBK bytes the module compares.
#include <gtest/gtest.h>

#include <string>

#include "hostlib/host.h"

namespace brindlemoxie::host {
namespace {

TEST(Utf8ToGbkTest, ConvertsTheExchangeNames) {
  const struct {
    const char* utf8;
    const char* gbk;
  } cases[] = {
      {"上海证券交易所", "\xC9\xCF\xBA\xA3\xD6\xA4\xC8\xAF\xBD\xBB\xD2\xD7\xCB\xF9"},
      {"深圳证券交易所", "\xC9\xEE\xDB\xDA\xD6\xA4\xC8\xAF\xBD\xBB\xD2\xD7\xCB\xF9"},
      {"中国金融期货交易所",
       "\xD6\xD0\xB9\xFA\xBD\xF0\xC8\xDA\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9"},
      {"上海期货交易所", "\xC9\xCF\xBA\xA3\xC6\xDA\xBB\xF5\xBD\xBB\xD2\xD7\xCB\xF9"},
      {"郑州商品交易所", "\xD6\xA3\xD6\xDD\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9"},
      {"大连商品交易所", "\xB4\xF3\xC1\xAC\xC9\xCC\xC6\xB7\xBD\xBB\xD2\xD7\xCB\xF9"},
      {"NYMEX", "NYMEX"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string gbk = "left over";
    std::string error;
    ASSERT_TRUE(Utf8ToGbk(c.utf8, &gbk, &error)) << c.utf8 << ": " << error;
    EXPECT_EQ(gbk, c.gbk) << c.utf8;
  }
}

TEST(Utf8ToGbkTest, SaysWhichInputFailedAndWhy) {
  const struct {
    std::string utf8;
    const char* error;
  } cases[] = {
      {"上海😀", "cannot convert \"上海😀\" to GBK: U+1F600 at offset 6 has no GBK form"},
      // Windows' code page 936 would give the private use area bytes; GBK has none for it.
      {"所\uE000", "cannot convert \"所\uE000\" to GBK: U+E000 at offset 3 has no GBK form"},
      {"ab\xFF",
       "cannot convert \"ab\\xFF\" to GBK: it is not valid UTF-8 (byte 0xFF at offset 2)"},
      // An overlong form and a surrogate are not UTF-8 either.
      {"\xC0\x80",
       "cannot convert \"\\xC0\\x80\" to GBK: it is not valid UTF-8 (byte 0xC0 at "
       "offset 0)"},
      {"\xED\xA0\x80",
       "cannot convert \"\\xED\\xA0\\x80\" to GBK: it is not valid UTF-8 (byte "
       "0xA0 at offset 1)"},
      {"交\xE6\x98",
       "cannot convert \"交\\xE6\\x98\" to GBK: it is not valid UTF-8 (it ends "
       "inside a character)"},
  };
  for (const auto& c : cases) {
    std::string gbk = "untouched";
    std::string error;
    EXPECT_FALSE(Utf8ToGbk(c.utf8, &gbk, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(gbk, "untouched");
  }
}

}  // namespace
}  // namespace brindlemoxie::host
