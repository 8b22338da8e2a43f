// The import reads every number to the double from_chars gives, whichever way it takes to it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/data/bar_import.h"

namespace brindlemoxie::app {
namespace {

double FromChars(const std::string& text) {
  double value = 0;
  const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
  std::from_chars(begin, text.data() + text.size(), value);
  return value;
}

// Random decimals of 1 to 17 digits with 0 to 8 of them after the point, some with a sign,
// leading zeros, a bare point or an exponent: the short ones and the long ones.
std::vector<std::string> Numbers() {
  std::mt19937_64 random(2024);
  std::vector<std::string> numbers = {"0",
                                      "-0",
                                      "5.",
                                      ".5",
                                      "-.25",
                                      "+3",
                                      "1e3",
                                      "2.5E-2",
                                      "007",
                                      "0.1",
                                      "3000.12",
                                      "999999999999999",
                                      "9999999999999999",
                                      "0.000000000000001",
                                      "123456789.012345",
                                      "12345678901234567"};
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 17);
    const int decimals = static_cast<int>(random() % 9);
    std::string text = random() % 4 == 0 ? "-" : "";
    for (int d = 0; d < digits; ++d) {
      if (d == digits - decimals && d > 0) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    numbers.push_back(text);
  }
  return numbers;
}

TEST(ImportNumbers, AreTheDoublesFromCharsGives) {
  const std::vector<std::string> numbers = Numbers();
  std::string csv = "Date,Open,High,Low,Close,Volume\n";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string& x = numbers[i];
    // A day a row from 2000 on: only the volume and the prices' one value vary.
    const std::int64_t day = static_cast<std::int64_t>(i);
    const std::int64_t year = 2000 + day / 336;
    const std::int64_t month = 1 + day / 28 % 12;
    const std::int64_t dayOfMonth = 1 + day % 28;
    csv += std::to_string(year * 10000 + month * 100 + dayOfMonth) + "," + x + "," + x + "," + x +
           "," + x + "," + x + "\n";
  }
  ImportedBars imported;
  std::string error;
  ASSERT_TRUE(ParseBars(csv, "numbers.csv", &imported, &error)) << error;
  ASSERT_EQ(imported.bars.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const double expected = FromChars(numbers[i]);
    const BarRecord& bar = imported.bars[i];
    // Bit for bit: -0 stays -0.
    EXPECT_EQ(std::signbit(bar.close), std::signbit(expected)) << numbers[i];
    EXPECT_EQ(bar.close, expected) << numbers[i];
    EXPECT_EQ(bar.volume, expected) << numbers[i];
  }
}

}  // namespace
}  // namespace brindlemoxie::app
