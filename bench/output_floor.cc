// The output floor: what reading a bar file and writing a run's equity and commentary rows
// costs when straightforward code does only that. Per bar it writes the equity row and the
// five commentary lines of a bar without a position, in the run's form, with numbers taken
// from the bar; nothing is traded.
//
//   output_floor BARS.csv OUT_DIR
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

struct Bar {
  std::int32_t date;
  std::int32_t time;
  double open, high, low, close;
};

bool ReadFile(const char* path, std::string* text) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, got);
  std::fclose(file);
  return true;
}

std::int32_t Digits(std::string_view text) {
  std::int32_t value = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value;
}

// Date,Time,Open,High,Low,Close,Volume,OpenInterest as `generate` writes them.
bool ParseBars(std::string_view text, std::vector<Bar>* bars) {
  // start rests on the line break before the line to read, which passes over the header. Text
  // without a line break gives no bars and still succeeds.
  std::size_t start = text.find('\n');
  while (start != std::string_view::npos && start + 1 < text.size()) {
    const std::size_t end = text.find('\n', start + 1);
    // On a last line without a line break end is npos: the length wraps to a huge number, substr
    // cuts it to what is left, and start = npos ends the loop.
    std::string_view line = text.substr(start + 1, end - start - 1);
    start = end;
    std::string_view fields[8];
    for (std::string_view& field : fields) {
      const std::size_t comma = line.find(',');
      field = line.substr(0, comma);
      // Once the commas run out the remaining fields are empty, so a line too short for its prices
      // fails below.
      line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    }
    Bar bar{Digits(fields[0]), Digits(fields[1]), 0, 0, 0, 0};
    double* prices[] = {&bar.open, &bar.high, &bar.low, &bar.close};
    for (int i = 0; i < 4; ++i) {
      const std::string_view field = fields[2 + i];
      // One price that is empty or not a number rejects the whole file; volume and open interest
      // are split off but not converted.
      if (std::from_chars(field.data(), field.data() + field.size(), *prices[i]).ec !=
          std::errc{}) {
        return false;
      }
    }
    bars->push_back(bar);
  }
  return true;
}

// Owns one output file and gathers its rows in memory, so that the file gets large writes instead
// of one per line.
class Output {
 public:
  explicit Output(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~Output() {
    // Rows still below the threshold of RowDone are written here, which has to come before the
    // close.
    Flush();
    if (file_ != nullptr) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  std::string& text() { return text_; }
  void RowDone() {
    // Tested between bars, so the buffer may pass 1,048,576 bytes by part of a bar's rows before
    // it is written.
    if (text_.size() >= (1 << 20)) Flush();
  }

 private:
  void Flush() {
    if (file_ != nullptr) std::fwrite(text_.data(), 1, text_.size(), file_);
    text_.clear();
  }
  std::FILE* file_;
  std::string text_;
};

// to_chars without a format gives the shortest text that reads back as the same double, at most 24
// characters, so 32 are enough.
void Number(std::string& out, double value) {
  char digits[32];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void Int(std::string& out, std::int64_t value, int width = 0) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  // Digits turned 09:30:00 into 93000; with width 6 its five digits get one zero in front, 093000.
  for (auto n = end - digits; n < width; ++n) out.push_back('0');
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: output_floor BARS.csv OUT_DIR\n");
    return 2;
  }
  std::string text;
  std::vector<Bar> bars;
  if (!ReadFile(argv[1], &text) || !ParseBars(text, &bars)) {
    std::fprintf(stderr, "output_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  std::error_code failed;
  std::filesystem::create_directories(argv[2], failed);
  const std::filesystem::path dir(argv[2]);
  Output equity((dir / "equity.csv").string());
  Output commentary((dir / "commentary.csv").string());
  if (failed || !equity.ok() || !commentary.ok()) {
    std::fprintf(stderr, "output_floor: cannot write into %s\n", argv[2]);
    return 1;
  }
  equity.text() = "bar,date,time,close,position,equity,used_margin\n";
  commentary.text() = "bar,date,time,text\n";
  std::string prefix;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& bar = bars[i];
    // One prefix serves the bar's equity row and its commentary lines, so index, date and time are
    // formatted once a bar.
    prefix.clear();
    Int(prefix, static_cast<std::int64_t>(i));
    prefix.push_back(',');
    Int(prefix, bar.date);
    prefix.push_back(',');
    Int(prefix, bar.time, 6);
    prefix.push_back(',');

    std::string& row = equity.text();
    row.append(prefix);
    Number(row, bar.close);
    row.append(",0,1000000,0\n");
    equity.RowDone();

    // N= is the bar's plain range here. The 0 beside PreBreakoutFailure= is a filler: the loop
    // writes False for that label.
    const std::pair<std::string_view, double> lines[] = {
        {"N=", bar.high - bar.low},  {"preEntryPrice=", bar.open}, {"PreBreakoutFailure=", 0},
        {"fsDonchianHi=", bar.high}, {"fsDonchianLo=", bar.low},
    };
    for (const auto& [label, value] : lines) {
      std::string& out = commentary.text();
      out.append(prefix).append(label);
      if (label == "PreBreakoutFailure=") {
        out.append("False");
      } else {
        Number(out, value);
      }
      out.push_back('\n');
    }
    commentary.RowDone();
  }
  return 0;
}
