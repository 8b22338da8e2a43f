// The platform layer, on whichever system the test runs: POSIX here, Windows under Wine.
#include "app/base/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace brindlemoxie::app {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, with a name in Chinese, since paths
// are UTF-8 and the system's own encoding may be another.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() /
           Utf8Path("平台-" + std::to_string(ProcessId()) + "-" + std::to_string(stamp));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The UTF-8 path of `name` in the folder.
  std::string PathOf(const std::string& name) const { return Utf8String(dir_ / Utf8Path(name)); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ / Utf8Path(name), std::ios::binary);
    out << bytes;
  }

  std::string Read(const std::string& name) const {
    FileBytes file;
    std::string why;
    EXPECT_TRUE(file.Load(PathOf(name), &why)) << name << ": " << why;
    return std::string(file.text());
  }

  fs::path dir_;
};

TEST_F(PlatformTest, ReadsAFileWholeWithItsBytesUnchanged) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"行情.csv", "date,close\r\n20240102,1.5\n\x1A\xC9\xCF"},
      {"empty.csv", ""},
      {"one", "x"},
  };
  for (const auto& c : cases) {
    Write(c.name, c.bytes);
    EXPECT_EQ(Read(c.name), c.bytes) << c.name;
  }
}

TEST_F(PlatformTest, ReadsALongFileInPiecesWithItsBytesInOrder) {
  // Long enough to be read in several pieces, of a length no piece divides.
  std::string bytes((50 << 20) + 3, '\0');
  std::uint32_t state = 1;
  for (char& byte : bytes) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<char>(state >> 24);
  }
  Write("long.csv", bytes);
  EXPECT_TRUE(Read("long.csv") == bytes);
}

TEST_F(PlatformTest, AMissingFileOrAFolderFailsWithTheReason) {
  FileBytes file;
  std::string why;
  EXPECT_FALSE(file.Load(PathOf("没有.csv"), &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
  fs::create_directory(dir_ / Utf8Path("目录"));
  EXPECT_FALSE(file.Load(PathOf("目录"), &why));
  EXPECT_EQ(why, "it is a folder, not a file");
}

TEST_F(PlatformTest, ANewFileIsWrittenInBinaryAndRenamedOverAnOldOne) {
  Write("结果.csv", "old");
  const std::string temp = PathOf(".结果.csv.tmp");
  const int fd = CreateNewFile(temp);
  ASSERT_GE(fd, 0) << errno;
  const std::string text = "a\nb\r\n";
  EXPECT_EQ(WriteToFile(fd, text.data(), text.size()), static_cast<long>(text.size()));
  EXPECT_EQ(CloseFile(fd), 0);
  ASSERT_TRUE(RenameOver(temp, PathOf("结果.csv"))) << errno;
  EXPECT_EQ(Read("结果.csv"), text);
  EXPECT_FALSE(fs::exists(Utf8Path(temp)));
}

TEST_F(PlatformTest, ANewFileIsNeverOneThatExists) {
  Write("taken", "keep");
  errno = 0;
  EXPECT_LT(CreateNewFile(PathOf("taken")), 0);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Read("taken"), "keep");
}

TEST_F(PlatformTest, UniqueFilesBeginWithTheirStemAndDiffer) {
  std::string first = PathOf(".报告.html.");
  std::string second = first;
  const int a = CreateUniqueFile(&first);
  const int b = CreateUniqueFile(&second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  CloseFile(a);
  CloseFile(b);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(PathOf(".报告.html."), 0), 0u) << first;
  EXPECT_TRUE(RemoveFile(first));
  EXPECT_FALSE(fs::exists(Utf8Path(first)));
}

TEST(PrepareForWriting, LeavesWhatTheMemoryHolds) {
  std::vector<unsigned char> bytes(3 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  // Neither end on a page boundary, and a range of no whole page.
  PrepareForWriting(bytes.data() + 1, bytes.size() - 2);
  PrepareForWriting(bytes.data() + 5, 10);
  PrepareForWriting(bytes.data(), 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(bytes[i], static_cast<unsigned char>(i * 7)) << i;
  }
}

// Whole pages inside the range may come back as zeros; nothing outside them changes, and the
// memory stays in use.
TEST(ReturnPages, TouchesOnlyWholePagesInsideTheRange) {
  std::vector<unsigned char> bytes(3 << 20);
  const auto fill = [&bytes] {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<unsigned char>(i % 251 + 1);
  };
  fill();
  ReturnPages(bytes.data() + 5, 10);
  ReturnPages(bytes.data(), 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(bytes[i], static_cast<unsigned char>(i % 251 + 1)) << i;
  }
  ReturnPages(bytes.data() + 1, bytes.size() - 2);
  EXPECT_EQ(bytes.front(), 1);
  EXPECT_EQ(bytes.back(), static_cast<unsigned char>((bytes.size() - 1) % 251 + 1));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_TRUE(bytes[i] == 0 || bytes[i] == static_cast<unsigned char>(i % 251 + 1)) << i;
  }
#ifndef _WIN32
  EXPECT_EQ(bytes[bytes.size() / 2], 0);
#endif
  fill();
  EXPECT_EQ(bytes[bytes.size() / 2], static_cast<unsigned char>(bytes.size() / 2 % 251 + 1));
}

}  // namespace
}  // namespace brindlemoxie::app
