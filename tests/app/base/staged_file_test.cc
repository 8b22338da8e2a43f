/*
 * Checks that an output file shows up under its own name whole or not at all. Open creates a file
 * with a dot name in the target's folder, Append adds to it, and Commit puts it in place,
 * replacing an older file of that name. An object destroyed without a commit takes its temporary
 * file with it, and failures come back as false with a message naming the target path.
 */
#include "app/base/staged_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/app_test_util.h"

namespace brindlemoxie::app {
namespace {

using testing::ListFolder;
using testing::ReadFile;
using testing::ScopedTempDir;

TEST(StagedFile, AppearsOnlyWhenCommitted) {
  const ScopedTempDir dir;
  const std::string path = dir / "out.csv";
  StagedFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, &error)) << error;
  // More than one buffer's worth, so that some of it is on disk before the commit.
  const std::string row(1000, 'x');
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    file.Append(row);
    expected += row;
  }
  const std::vector<std::string> before = ListFolder(dir.path());
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].front(), '.');
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(ReadFile(path), expected);
}

TEST(StagedFile, LeavesNothingWhenNotCommitted) {
  const ScopedTempDir dir;
  {
    // The inner block ends the object's life before the folder is listed, so the cleanup under
    // test is the destructor's.
    StagedFile file;
    std::string error;
    ASSERT_TRUE(file.Open(dir / "out.csv", &error)) << error;
    file.Append(std::string(100000, 'x'));
  }
  EXPECT_TRUE(ListFolder(dir.path()).empty());
}

TEST(StagedFile, ReplacesAnOlderFileWhole) {
  const ScopedTempDir dir;
  testing::WriteFile(dir / "out.csv", "old");
  StagedFile file;
  std::string error;
  ASSERT_TRUE(file.Open(dir / "out.csv", &error)) << error;
  file.Append("new");
  EXPECT_EQ(ReadFile(dir / "out.csv"), "old");
  ASSERT_TRUE(file.Commit(&error));
  EXPECT_EQ(ReadFile(dir / "out.csv"), "new");
}

TEST(StagedFile, SaysWhyItCannotOpen) {
  const ScopedTempDir dir;
  StagedFile file;
  std::string error;
  EXPECT_FALSE(file.Open(dir / "no/such/folder/out.csv", &error));
  EXPECT_EQ(error, "cannot create a file in the folder of " + dir / "no/such/folder/out.csv" +
                       ": No such file or directory");
}

TEST(StagedFile, ReportsAFailedCommit) {
  StagedFile file;
  std::string error;
  const ScopedTempDir dir;
  const std::string folder = dir / "gone";
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(file.Open(folder + "/out.csv", &error)) << error;
  file.Append("text");
  // Taking the folder away while the file is open leaves the commit no place to put it.
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(file.Commit(&error));
  // rfind from position 0 tests for a prefix; the reason after the colon is left open.
  EXPECT_EQ(error.rfind("cannot write " + folder + "/out.csv: ", 0), 0u) << error;
}

}  // namespace
}  // namespace brindlemoxie::app
