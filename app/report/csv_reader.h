// Reads back the CSV files a run wrote: a header row, then one record a row.
//
// Fields may be quoted ("a,b", inner quotes doubled); lines end in LF or CRLF. The reader keeps
// the file's text and one row, so a file of millions of rows costs little beyond its size.
#ifndef BRINDLEMOXIE_APP_REPORT_CSV_READER_H_
#define BRINDLEMOXIE_APP_REPORT_CSV_READER_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemoxie::app {

class CsvReader {
 public:
  enum class Next { kRow, kEnd, kBad };

  // Reads the file and its header. On failure returns false with "path: message".
  bool Open(const std::filesystem::path& path, std::string* error);
  // Takes the text of a file; `name` stands for it in messages.
  bool Parse(std::string text, std::string name, std::string* error);

  // Index of the header's column `column`. On failure returns false with "name: no column x".
  bool Column(std::string_view column, std::size_t* index, std::string* error) const;

  // Reads the next row into `fields`, one per header column. kBad when the row is malformed
  // or its field count differs from the header's, with "name:line: message" in `error`.
  Next Read(std::vector<std::string>* fields, std::string* error);

  const std::vector<std::string>& header() const { return header_; }
  // The line on which the row last read begins; the header is line 1.
  std::int64_t rowLine() const { return rowLine_; }

 private:
  // Reads one row from the current position; false with a message when it is malformed.
  bool ReadRow(std::vector<std::string>* fields, std::string* error);

  std::string name_;
  std::string text_;
  std::size_t at_ = 0;
  std::int64_t line_ = 0;     // the last line read so far
  std::int64_t rowLine_ = 0;  // the first line of the row last read
  std::vector<std::string> header_;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_CSV_READER_H_
