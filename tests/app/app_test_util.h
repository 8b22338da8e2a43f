// What the app's tests share: a temporary folder, files in and out, and the built command.
#ifndef BRINDLEMOXIE_TESTS_APP_APP_TEST_UTIL_H_
#define BRINDLEMOXIE_TESTS_APP_APP_TEST_UTIL_H_

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemoxie::app::testing {

// A fresh folder, removed with everything in it when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brindlemoxie-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names in a folder, sorted; hidden files included.
inline std::vector<std::string> ListFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The build folder, as ctest tells it; the tests' own folder otherwise.
inline std::string BuildDir() {
  const char* dir = std::getenv("BRINDLEMOXIE_BUILD_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

inline std::string FakeModulePath() { return BuildDir() + "/libapp_fake_module.so"; }
inline std::string RealModulePath() { return BuildDir() + "/libBrindlemoxie.so"; }

inline std::string SourceDir() {
  // ctest runs the tests from the source folder.
  return std::filesystem::current_path().string();
}

struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The words that start the command as `processes` MPI processes through `mpiexec`. As root,
// OpenMPI wants leave to start; its runtime's own allocations are not ours to check.
inline std::vector<std::string> Mpirun(const std::string& mpiexec, int processes) {
  return {"env",
          "OMPI_ALLOW_RUN_AS_ROOT=1",
          "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
          "ASAN_OPTIONS=detect_leaks=0",
          "timeout",
          "300",
          mpiexec,
          "-n",
          std::to_string(processes),
          "--oversubscribe"};
}

// Runs the built brindlemoxie command with `args`, started by the words of `launcher` if any
// ("mpirun", "-n", "3").
inline CommandResult RunBrindlemoxie(const std::vector<std::string>& args,
                                     const std::vector<std::string>& launcher = {}) {
  const ScopedTempDir capture;
  auto quote = [](std::string_view word) {
    std::string quoted = "'";
    for (const char c : word) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted += c;
      }
    }
    return quoted + "'";
  };
  std::string command;
  for (const std::string& word : launcher) command += quote(word) + " ";
  command += quote(BuildDir() + "/brindlemoxie");
  for (const std::string& arg : args) command += " " + quote(arg);
  command += " >" + quote(capture / "out") + " 2>" + quote(capture / "err");
  const int status = std::system(command.c_str());
  CommandResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(capture / "out");
  result.err = ReadFile(capture / "err");
  return result;
}

// The rows of a CSV text without quoted commas, each split at its commas; the header included.
inline std::vector<std::vector<std::string>> SplitCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string>& row = rows.emplace_back();
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = line.find(',', start);
      row.push_back(line.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return rows;
}

}  // namespace brindlemoxie::app::testing

#endif  // BRINDLEMOXIE_TESTS_APP_APP_TEST_UTIL_H_
