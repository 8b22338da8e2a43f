/*
 * Builds the HTML report of a small run and checks the page, the written file and the error
 * messages. The fixture writes four CSV logs into a folder of its own, then fills a ReportInput
 * with bars, a block and statistics that agree with them. Build turns that input into a page in
 * memory, and PageData cuts the JSON out of it for comparison. Tests that damage or delete a log
 * call SetUp again to get the whole folder back, so SetUp has to work more than once in one test.
 */
#include "app/report/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace brindlemoxie::app {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Four bars of a run with an entry, an added unit, a rejected order and a protective stop, and
// commentary that tries to break out of the page's data element.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    folder_ = fs::temp_directory_path() /
              ("report_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run or an earlier SetUp call left, because one test lists the
    // folder's exact content.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Kinds such as entry and stop are not a column here; the report has to derive them. The
    // rejected row leaves fill_price empty, which must come out as null and not as 0.
    WriteFile(folder_ / "orders.csv",
              "bar,date,time,op,lots,price,status,filled_lots,fill_price,reason\n"
              "1,20240102,000000,Buy,2,101,filled,2,101,\n"
              "2,20240103,000000,Buy,2,103,filled,2,103.5,gap\n"
              "2,20240103,000000,Buy,2,104,rejected,0,,margin\n"
              "3,20240104,000000,Sell,0,99,filled,4,99,\n");
    // Agrees with the orders: 2 lots at 101 and 2 at 103.5 average 102.25, and 4 lots sold at 99
    // give (99 - 102.25) * 4 = -13.
    WriteFile(folder_ / "trades.csv",
              "side,entry_bar,entry_date,exit_bar,exit_date,lots,entry_price,exit_price,profit,"
              "commission\n"
              "long,1,20240102,3,20240104,4,102.25,99,-13,0\n");
    WriteFile(folder_ / "equity.csv",
              "bar,date,time,close,position,equity,used_margin\n"
              "0,20240101,000000,100,0,1000000,0\n"
              "1,20240102,000000,102,2,1000002,20.4\n"
              "2,20240103,000000,104,4,1000005,41.6\n"
              "3,20240104,000000,98,0,999987,0\n");
    // Quotes inside a quoted field are doubled as CSV asks, so the last text reads: quote " and,
    // comma.
    WriteFile(folder_ / "commentary.csv",
              "bar,date,time,text\n"
              "1,20240102,000000,N=1.5\n"
              "1,20240102,000000,\"x</script><script>throw 1</script><!--\"\n"
              "2,20240103,000000,\"quote \"\" and, comma\"\n");

    bars_ = {{.date = 20240101, .open = 100, .high = 101, .low = 99, .close = 100},
             {.date = 20240102, .open = 100, .high = 103, .low = 100, .close = 102},
             {.date = 20240103, .open = 103.5, .high = 105, .low = 103, .close = 104},
             {.date = 20240104, .open = 104, .high = 104, .low = 97, .close = 98}};
    block_.registry.emplace("/v1", 0);
    block_.registry.emplace("/v7", 0);
    // One value a bar. The 0 in the first slot belongs to bar 0, before the commentary starts at
    // bar 1, and must be drawn as a gap.
    block_.numericStore = {{0, 1.5, 1.4, 1.3}};
    block_.boolStore = {BitVector{{1u << 3}, 4}};

    input_.title = "Brindlemoxie: <test> & \"run\"";
    input_.details = {{"Data", "t.csv"}};
    input_.bars = bars_;
    // Only the address is stored, so the block has to be a fixture member that lives as long as
    // the input.
    input_.block = &block_;
    input_.stats.initialCapital = 1000000;
    input_.stats.trades = 1;
    input_.stats.grossLoss = 13;
    input_.stats.rejectedByReason = {{"margin", 1}};
    input_.files = ReportFiles::In(folder_);
  }

  void TearDown() override { fs::remove_all(folder_); }

  // A failed build is recorded but does not stop the test; the caller then gets whatever text was
  // produced.
  std::string Build() {
    std::string html;
    std::string error;
    EXPECT_TRUE(BuildReport(input_, &html, &error)) << error;
    return html;
  }

  // The content of the page's data element, read the way a browser finds its end.
  static nlohmann::json PageData(const std::string& html) {
    const std::string open = "<script type=\"application/json\" id=\"report-data\">";
    const std::size_t start = html.find(open);
    EXPECT_NE(start, std::string::npos);
    const std::size_t from = start + open.size();
    // HTML ends a script element at the first "</script", even inside a JSON string. Commentary
    // left unescaped would cut the JSON short here and make the parse throw.
    const std::size_t end = html.find("</script", from);
    return nlohmann::json::parse(html.substr(from, end - from));
  }

  fs::path folder_;
  std::vector<BarRecord> bars_;
  CQZBaseData block_;
  ReportInput input_;
};

TEST_F(ReportTest, CarriesTheRunsDataIntactInItsDataElement) {
  const nlohmann::json data = PageData(Build());
  const nlohmann::json& commentary = data["commentary"];
  // Each text is split into a label and a value, with equal labels stored once: "N=1.5" becomes
  // "N=" and "1.5", while texts without such a label share the empty one.
  EXPECT_EQ(commentary["labels"], nlohmann::json::parse(R"(["N=", ""])"));
  // Bars are stored as steps from the line before, starting from 0: bars 1, 1, 2 give 1, 0, 1.
  EXPECT_EQ(commentary["step"], nlohmann::json::parse("[1, 0, 1]"));
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < commentary["value"].size(); ++i) {
    lines.push_back(
        commentary["labels"][commentary["label"][i].get<std::size_t>()].get<std::string>() +
        commentary["value"][i].get<std::string>());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"N=1.5", "x</script><script>throw 1</script><!--",
                                             "quote \" and, comma"}));
  // The first Buy opens the position, the second adds to it, the third was refused, and the Sell
  // with 0 lots counts as the stop.
  EXPECT_EQ(data["orders"]["kind"],
            nlohmann::json::parse(R"(["entry", "add", "rejected", "stop"])"));
  EXPECT_EQ(data["orders"]["fillPrice"], nlohmann::json::parse("[101, 103.5, null, 99]"));
  EXPECT_EQ(data["orders"]["reason"], nlohmann::json::parse(R"(["", "gap", "margin", ""])"));
  // Seconds since 1970 of each date's midnight in UTC, 86400 apart, so the machine's time zone
  // must not shift them.
  EXPECT_EQ(data["bars"]["t"], nlohmann::json::parse("[1704067200, 1704153600, 1704240000, "
                                                     "1704326400]"));
  EXPECT_EQ(data["bars"]["o"], nlohmann::json::parse("[100, 100, 103.5, 104]"));
  EXPECT_EQ(data["trades"]["side"], nlohmann::json::parse(R"(["long"])"));
  EXPECT_EQ(data["trades"]["entry_price"], nlohmann::json::parse("[102.25]"));
  EXPECT_EQ(data["equity"]["position"], nlohmann::json::parse("[0, 2, 4, 0]"));
  // N from the first bar with commentary on; the other lines are not in the block.
  ASSERT_EQ(data["lines"].size(), 1u);
  // Slot 0 of the block's row turned into null; the other three values pass unchanged.
  EXPECT_EQ(data["lines"][0]["values"], nlohmann::json::parse("[null, 1.5, 1.4, 1.3]"));
  EXPECT_EQ(data["stats"]["averageTrade"], -13);
  EXPECT_EQ(data["stats"]["profitFactor"], nullptr);
  EXPECT_EQ(data["stats"]["rejectedByReason"], nlohmann::json::parse(R"([["margin", 1]])"));
  EXPECT_FALSE(data["stats"].contains("longestFlat"))
      << "the longest drawdown of the statistics took its place";
  EXPECT_EQ(data["title"], "Brindlemoxie: <test> & \"run\"");
}

TEST_F(ReportTest, InlinesTheChartingLibraryAndThePageScriptWhole) {
  const std::string html = Build();
  const std::string library = ReadFile(BRINDLEMOXIE_CHARTING_LIBRARY);
  const std::string script = ReadFile(BRINDLEMOXIE_PAGE_SCRIPT);
  ASSERT_GT(library.size(), 100000u);  // more than one piece of the embedding
  // The file's text must appear in one stretch, so a piece that is lost, reordered or escaped
  // makes the search fail.
  EXPECT_NE(html.find("<script>\n" + library + "\n</script>"), std::string::npos);
  EXPECT_NE(html.find("<script>\n" + script + "</script>"), std::string::npos);
  // Nothing for the browser to fetch.
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_NE(html.find("<title>Brindlemoxie: &lt;test&gt; &amp; &quot;run&quot;</title>"),
            std::string::npos);
}

// A build time or an unordered container's order written into the page would show up here as a
// difference.
TEST_F(ReportTest, TheSameRunGivesTheSameBytes) {
  const std::string first = Build();
  const std::string second = Build();
  EXPECT_EQ(first, second);
}

TEST_F(ReportTest, IsWrittenWholeOrNotAtAll) {
  std::string error;
  const fs::path file = folder_ / "report.html";
  ASSERT_TRUE(WriteReport(input_, file, &error)) << error;
  EXPECT_EQ(ReadFile(file), Build());
  // A temporary file is commonly created for its owner alone, so the finished report has to be
  // given wider permissions.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::others_read);

  // A run without its order log: no report, and no temporary file left behind.
  fs::remove(file);
  fs::remove(folder_ / "orders.csv");
  EXPECT_FALSE(WriteReport(input_, file, &error));
  EXPECT_EQ(error, (folder_ / "orders.csv").string() + ": cannot open: No such file or directory");
  std::vector<fs::path> left;
  // The iterator gives entries in no fixed order, hence the sort before comparing.
  for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{"commentary.csv", "equity.csv", "trades.csv"}));

  // A folder that does not exist.
  SetUp();
  // SetUp has put orders.csv back, so the missing folder is the only reason left to fail.
  EXPECT_FALSE(WriteReport(input_, folder_ / "missing" / "report.html", &error));
  EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;
}

TEST_F(ReportTest, NamesTheFileAndLineOfABadRow) {
  struct Case {
    std::string file;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"orders.csv",
       "bar,date,time,op,lots,price,status,filled_lots,fill_price,reason\n"
       "1,20240102,000000,Buy,2,101,filled,2,101,\n"
       "2,20240103,000000,Hold,2,101,filled,2,101,\n",
       "orders.csv:3: op \"Hold\" is not valid"},
      {"orders.csv",
       "bar,date,time,op,lots,price,status,filled_lots,fill_price,reason\n"
       "1,20240102,000000,Buy,2,101,pending,2,101,\n",
       "orders.csv:2: status \"pending\" is not valid"},
      {"equity.csv", "bar,date,time,close,position,equity,used_margin\n-1,20240101,0,1,0,1,0\n",
       "equity.csv:2: bar \"-1\" is not valid"},
      {"commentary.csv", "bar,date,time\n", "commentary.csv: no column text"},
      {"trades.csv", "side,entry_bar\n", "trades.csv: no column entry_date"},
  };
  // Every case starts from a whole folder and replaces one file, so an earlier case's bad file
  // cannot cause the error.
  for (const Case& c : cases) {
    SetUp();
    WriteFile(folder_ / c.file, c.text);
    std::string html;
    std::string error;
    EXPECT_FALSE(BuildReport(input_, &html, &error)) << c.file;
    EXPECT_EQ(error, (folder_ / c.error).string());
  }
}

}  // namespace
}  // namespace brindlemoxie::app
