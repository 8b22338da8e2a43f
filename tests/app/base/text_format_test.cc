/*
 * Checks that a CSV field is quoted when it holds a comma or a quote, with inner quotes doubled,
 * and that times are padded to six digits.
 */
#include "app/base/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace brindlemoxie::app {
namespace {

TEST(TextFormat, CsvFieldsAndTimes) {
  std::string out;
  AppendCsvField(out, "plain");
  out += '|';
  AppendCsvField(out, "N=3,5");
  out += '|';
  AppendCsvField(out, "say \"hi\"");
  out += '|';
  AppendTime(out, 93000);
  out += '|';
  AppendTime(out, 0);
  out += '|';
  AppendTime(out, 235959);
  EXPECT_EQ(out, "plain|\"N=3,5\"|\"say \"\"hi\"\"\"|093000|000000|235959");
}

}  // namespace
}  // namespace brindlemoxie::app
