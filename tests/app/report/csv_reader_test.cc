/*
 * Checks the CSV reader on small texts held in memory. ReadAll parses a text once, which takes in
 * the header, and then reads rows into one reused vector until the end or an error, so most tests
 * compare either the collected rows or a message. Columns are looked up by name after the parse,
 * without reading a row.
 */
#include "app/report/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindlemoxie::app {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every row of `text`, or the error that stopped the reading.
std::string ReadAll(std::string text, Rows* rows) {
  CsvReader csv;
  std::string error;
  if (!csv.Parse(std::move(text), "t.csv", &error)) return error;
  std::vector<std::string> fields;
  while (true) {
    const CsvReader::Next next = csv.Read(&fields, &error);
    if (next == CsvReader::Next::kBad) return error;
    if (next == CsvReader::Next::kEnd) return "";
    // Copies the fields, since the next Read gets the same vector. Rows read before an error stay
    // in the output.
    rows->push_back(fields);
  }
}

TEST(CsvReader, ReadsQuotedFieldsAndBothLineEnds) {
  Rows rows;
  EXPECT_EQ(ReadAll("bar,text\r\n"
                    "1,\"a, b\"\r\n"
                    "2,\"say \"\"hi\"\"\"\n"
                    "3,\"two\nlines\"\n"
                    "4,\n"
                    "5,last",
                    &rows),
            "");
  const Rows expected = {
      {"1", "a, b"}, {"2", "say \"hi\""}, {"3", "two\nlines"}, {"4", ""}, {"5", "last"}};
  EXPECT_EQ(rows, expected);
}

TEST(CsvReader, FindsColumnsByName) {
  CsvReader csv;
  std::string error;
  // The literal is split after the byte order mark because the b and a of bar are hex digits and
  // would extend the last escape.
  ASSERT_TRUE(
      csv.Parse("\xEF\xBB\xBF"
                "bar,date,text\n",
                "t.csv", &error))
      << error;
  // Starts at a wrong value, so that the 0 below proves a write.
  std::size_t index = 9;
  EXPECT_TRUE(csv.Column("bar", &index, &error));
  EXPECT_EQ(index, 0u);
  EXPECT_TRUE(csv.Column("text", &index, &error));
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(csv.Column("time", &index, &error));
  EXPECT_EQ(error, "t.csv: no column time");
}

TEST(CsvReader, NamesTheLineOfAMalformedRow) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"a,b\n1,2\n3\n", "t.csv:3: 1 fields where the header has 2"},
      {"a,b\n1,\"x\ny\"\n1,2,3\n", "t.csv:4: 3 fields where the header has 2"},
      {"a,b\n1,\"open\n", "t.csv:2: a quoted field does not end"},
      {"a,b\n1,\"x\"y\n", "t.csv:2: text after a closing quote"},
      {"a,b\n1,x\"y\n", "t.csv:2: a quote inside an unquoted field"},
      {"a,b\n1,x\ry\n", "t.csv:2: a carriage return without a line feed"},
      {"a,b\n1,\"x\ny\"\r,\n", "t.csv:3: text after a closing quote"},
      {"a,b\n1,x\r", "t.csv:2: a carriage return without a line feed"},
      {"", "t.csv: empty, no header row"},
  };
  for (const Case& c : cases) {
    Rows rows;
    EXPECT_EQ(ReadAll(c.text, &rows), c.error) << c.text;
  }
}

}  // namespace
}  // namespace brindlemoxie::app
