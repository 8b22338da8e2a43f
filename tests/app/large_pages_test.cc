// Large blocks, whoever allocates them, are advised to live on transparent huge pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The VmFlags line of the mapping that holds `address`, or "" when there is none.
std::string FlagsOfMappingAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream header(line);
    if (header >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line + " ";
    }
  }
  return "";
}

bool SystemHasHugePages() { return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"); }

// The first whole huge page inside a block.
const char* FirstHugePageIn(const char* block) {
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  return block + ((kHugePage - begin % kHugePage) % kHugePage);
}

TEST(LargePagesTest, ALargeBlockIsAdvisedAndASmallOneIsNot) {
  if (!SystemHasHugePages()) GTEST_SKIP() << "no transparent huge pages on this system";
  const std::unique_ptr<char[]> large(new char[8 * kHugePage]);
  EXPECT_NE(FlagsOfMappingAt(FirstHugePageIn(large.get())).find(" hg "), std::string::npos);

  // A block that cannot hold two huge pages is left as it is.
  const std::unique_ptr<char[]> small(new char[kHugePage]);
  EXPECT_EQ(FlagsOfMappingAt(small.get()).find(" hg "), std::string::npos);
}

TEST(LargePagesTest, SharedLibrariesAllocateThroughIt) {
  if (!SystemHasHugePages()) GTEST_SKIP() << "no transparent huge pages on this system";
  // std::string's growth runs inside libstdc++, as the loaded module's allocations run inside
  // the module.
  std::string text;
  text.reserve(8 * kHugePage);
  EXPECT_NE(FlagsOfMappingAt(FirstHugePageIn(text.data())).find(" hg "), std::string::npos);
}

}  // namespace
