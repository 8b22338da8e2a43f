// The output floor: what reading a bar file and writing a run's equity and commentary rows
// costs when the best plain code does only that. Per bar it writes the equity row and the
// five commentary lines of a bar without a position, in the run's form, with numbers taken
// from the bar; nothing is traded.
//
// It is the yardstick of a whole run, so it is meant to be hard to beat on one core: the file
// is mapped whole in one call, each line is parsed and its rows written in the same pass, prices
// of a few decimals are read and written as whole numbers of hundredths, and every byte goes
// straight into a large buffer written out a megabyte at a time. Numbers are written as
// std::to_chars writes them (the shortest text that reads back, fixed or scientific, whichever
// is shorter); the fast paths give the same bytes.
//
//   output_floor BARS.csv OUT_DIR
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "dragonbox/dragonbox.h"

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// ---------------------------------------------------------------------------------------------
// Reading.

// The whole file, mapped; false unless it ends with a line end, as `generate` writes it.
bool ReadFile(const char* path, const char** text, std::size_t* size) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  void* map = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
               fd, 0);
  }
  close(fd);
  if (map == MAP_FAILED) return false;
  *text = static_cast<const char*>(map);
  *size = static_cast<std::size_t>(st.st_size);
  return (*text)[*size - 1] == '\n';
}

// The digits of a field as one number, whatever stands between them ("2024-01-02": 20240102).
std::int32_t Digits(const char* at, const char* end) {
  std::int32_t value = 0;
  for (; at != end; ++at) {
    if (*at >= '0' && *at <= '9') value = value * 10 + (*at - '0');
  }
  return value;
}

// A decimal of at most 15 digits is a whole number below 2^53 over an exact power of ten, and
// their quotient, rounded once, is the double from_chars reads. Anything else goes to it.
bool ReadPrice(const char* at, const char* end, double* value) {
  const char* p = at;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t whole = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  for (; p != end; ++p) {
    if (*p >= '0' && *p <= '9') {
      whole = whole * 10 + static_cast<std::uint64_t>(*p - '0');
      ++digits;
      decimals += point;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (p == end && digits > 0 && digits <= 15) {
    const double magnitude = static_cast<double>(whole) / kPowersOfTen[decimals];
    *value = negative ? -magnitude : magnitude;
    return true;
  }
  return std::from_chars(at, end, *value).ec == std::errc{};
}

// ---------------------------------------------------------------------------------------------
// Writing.

// Writes `value` < 10^digits as exactly `digits` digits, leading zeros included.
void WriteDigits(char* out, std::uint64_t value, int digits) {
  char* at = out + digits;
  for (; digits >= 2; digits -= 2) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (digits == 1) *--at = static_cast<char>('0' + value);
}

int DigitCount(std::uint64_t value) {
  int count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

char* WriteWhole(char* out, std::uint64_t value) {
  const int count = DigitCount(value);
  WriteDigits(out, value, count);
  return out + count;
}

// A price of at most two decimals below 10^5 written as its hundredths: one text reads back as
// it, and the fixed form is never longer than the scientific one there. Null otherwise.
char* WritePrice(char* out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e5)) return nullptr;
  const double hundredths = std::nearbyint(magnitude * 100.0);
  if (hundredths / 100.0 != magnitude) return nullptr;
  if (std::signbit(value)) *out++ = '-';
  auto digits = static_cast<std::uint64_t>(hundredths);
  out = WriteWhole(out, digits / 100);
  const auto cents = static_cast<unsigned>(digits % 100);
  if (cents != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) *out++ = static_cast<char>('0' + cents % 10);
  }
  return out;
}

// The shortest digits from Dragonbox, placed around the point where the fixed form is the
// shorter (or as short), for 10^-3 <= |value| < 10^15; null elsewhere.
char* WriteShortest(char* out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-3 && magnitude < 1e15)) return nullptr;
  const auto decimal = jkj::dragonbox::to_decimal(value);
  const int count = DigitCount(decimal.significand);
  const int exponent = decimal.exponent;
  const int whole = count + exponent;  // digits before the point
  const int scientificExponent = whole - 1;
  const int scientific = count + (count > 1) + 2 + (std::abs(scientificExponent) >= 100 ? 3 : 2);
  const int fixed = exponent >= 0 ? whole : whole > 0 ? count + 1 : 2 - whole + count;
  if (fixed > scientific) return nullptr;
  if (decimal.is_negative) *out++ = '-';
  char digits[24];
  WriteDigits(digits, decimal.significand, count);
  if (exponent >= 0) {
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    std::memset(out + count, '0', static_cast<std::size_t>(exponent));
    return out + whole;
  }
  if (whole > 0) {
    std::memcpy(out, digits, static_cast<std::size_t>(whole));
    out[whole] = '.';
    std::memcpy(out + whole + 1, digits + whole, static_cast<std::size_t>(count - whole));
    return out + count + 1;
  }
  out[0] = '0';
  out[1] = '.';
  std::memset(out + 2, '0', static_cast<std::size_t>(-whole));
  std::memcpy(out + 2 - whole, digits, static_cast<std::size_t>(count));
  return out + 2 - whole + count;
}

char* WriteNumber(char* out, double value) {
  if (char* end = WritePrice(out, value)) return end;
  if (char* end = WriteShortest(out, value)) return end;
  return std::to_chars(out, out + 32, value).ptr;
}

// One output file, written a megabyte at a time from a buffer rows are written into directly.
class Output {
 public:
  static constexpr std::size_t kFlushAt = 1 << 20;
  static constexpr std::size_t kRoom = kFlushAt + 4096;  // more than one bar's rows

  explicit Output(const std::string& path)
      : file_(std::fopen(path.c_str(), "wb")),
        buffer_(std::make_unique_for_overwrite<char[]>(kRoom)),
        end_(buffer_.get()) {}
  ~Output() {
    Flush();
    if (file_ != nullptr) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  char* end() { return end_; }
  // The rows written up to `end`.
  void Wrote(char* end) {
    end_ = end;
    if (static_cast<std::size_t>(end_ - buffer_.get()) >= kFlushAt) Flush();
  }

 private:
  void Flush() {
    if (file_ != nullptr)
      std::fwrite(buffer_.get(), 1, static_cast<std::size_t>(end_ - buffer_.get()), file_);
    end_ = buffer_.get();
  }
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  char* end_;
};

char* Append(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: output_floor BARS.csv OUT_DIR\n");
    return 2;
  }
  const char* text = nullptr;
  std::size_t size = 0;
  if (!ReadFile(argv[1], &text, &size)) {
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
  equity.Wrote(Append(equity.end(), "bar,date,time,close,position,equity,used_margin\n"));
  commentary.Wrote(Append(commentary.end(), "bar,date,time,text\n"));

  const char* const end = text + size;
  const char* line = static_cast<const char*>(std::memchr(text, '\n', size)) + 1;
  char prefix[48];
  // Date,Time,Open,High,Low,Close,Volume,OpenInterest as `generate` writes them.
  for (std::uint64_t index = 0; line < end; ++index) {
    const char* lineEnd =
        static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    // The starts of the first six fields, and where the sixth ends.
    const char* starts[7];
    const char* at = line;
    int fields = 0;
    for (; fields < 6 && at <= lineEnd; ++fields) {
      starts[fields] = at;
      while (at != lineEnd && *at != ',') ++at;
      ++at;
    }
    starts[6] = at;
    double prices[4];
    bool read = fields == 6;
    for (int i = 0; read && i < 4; ++i) {
      read = ReadPrice(starts[2 + i], starts[3 + i] - 1, &prices[i]);
    }
    if (!read) {
      std::fprintf(stderr, "output_floor: %s: line %llu is not a bar\n", argv[1],
                   static_cast<unsigned long long>(index + 2));
      return 1;
    }
    line = lineEnd + 1;
    const auto& [open, high, low, close] = prices;

    char* p = WriteWhole(prefix, index);
    *p++ = ',';
    p = WriteWhole(p, static_cast<std::uint64_t>(Digits(starts[0], starts[1] - 1)));
    *p++ = ',';
    WriteDigits(p, static_cast<std::uint64_t>(Digits(starts[1], starts[2] - 1)), 6);
    p += 6;
    *p++ = ',';
    const auto prefixSize = static_cast<std::size_t>(p - prefix);

    char* out = equity.end();
    std::memcpy(out, prefix, prefixSize);
    out = WriteNumber(out + prefixSize, close);
    equity.Wrote(Append(out, ",0,1000000,0\n"));

    out = commentary.end();
    const std::pair<std::string_view, double> lines[] = {{"N=", high - low},
                                                         {"preEntryPrice=", open},
                                                         {"fsDonchianHi=", high},
                                                         {"fsDonchianLo=", low}};
    for (std::size_t i = 0; i < 4; ++i) {
      std::memcpy(out, prefix, prefixSize);
      out = Append(out + prefixSize, lines[i].first);
      out = WriteNumber(out, lines[i].second);
      *out++ = '\n';
      if (i == 1) {
        std::memcpy(out, prefix, prefixSize);
        out = Append(out + prefixSize, "PreBreakoutFailure=False\n");
      }
    }
    commentary.Wrote(out);
  }
  return 0;
}
