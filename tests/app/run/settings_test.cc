// The table of settings against what users read: the guides name every setting where it is
// taken.
#include "app/run/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using ::testing::IsEmpty;

// Returns the text from a heading up to the next second-level one, or to the end. The newline
// before the heading stays in the result, and the search for the end starts one past it, or it
// would stop at the heading itself. Deeper headings stay inside.
std::string Section(const std::string& text, const std::string& heading) {
  const std::size_t from = text.find("\n" + heading + "\n");
  EXPECT_NE(from, std::string::npos) << heading;
  const std::size_t to = text.find("\n## ", from + 1);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Gathers the gaps and compares once at the end, so that a failure lists them together. The places
// are bits that can be combined, so the checks are independent: a portfolio option has to be in
// both guides.
TEST(Settings, TheGuidesListEverySetting) {
  const std::string guide = testing::ReadFile(testing::SourceDir() + "/docs/user-guide.md");
  const std::string python = testing::ReadFile(testing::SourceDir() + "/docs/python.md");
  const std::string portfolios = Section(guide, "## Portfolios");
  std::vector<std::string> missing;
  const auto expect = [&missing](const std::string& text, const std::string& name,
                                 const char* where) {
    if (text.find(name) == std::string::npos) missing.push_back(std::string(where) + ": " + name);
  };
  for (const Setting& setting : Settings()) {
    const std::string key(setting.key);
    // The backtick is left open because a value may follow the option inside the same code span.
    if ((setting.places & (kOption | kPortfolioOption)) != 0) {
      expect(guide, "`--" + key, "the user guide's options");
    }
    if ((setting.places & (kPythonKeyword | kReadKeyword | kPortfolioOption)) != 0) {
      expect(python, "`" + KeywordOf(setting) + "=`", "docs/python.md");
    }
    // The leading newline ties the key to the start of a line, as in an example file.
    if ((setting.places & kAccountKey) != 0) {
      expect(portfolios, "\n" + key + " =", "the user guide's portfolio file");
    }
    // A chart's instrument keys are an instrument file's, which the options' table names.
    if ((setting.places & kChartKey) != 0 && (setting.places & kInstrumentFile) == 0) {
      expect(portfolios, "`" + key + "`", "the user guide's chart keys");
    }
  }
  EXPECT_THAT(missing, IsEmpty());
}

}  // namespace
}  // namespace brindlemoxie::app
