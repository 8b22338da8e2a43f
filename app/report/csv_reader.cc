/*
 * Loads a whole CSV file into memory and hands it out row by row, unescaped, with errors that give
 * the source name and often a line. Open reads the bytes and passes them to Parse, which takes the
 * first row as the header; Column and Read depend on that header, so a successful parse comes
 * first. Rows are cut by ReadRow, which moves one shared position through the text and counts
 * lines.
 */
#include "app/report/csv_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "app/base/csv_lexer.h"

namespace brindlemoxie::app {

bool CsvReader::Open(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    *error = path.string() + ": cannot open: " + std::strerror(errno);
    return false;
  }
  const std::streamoff size = in.tellg();
  // A failed tellg gives -1, which becomes an empty buffer here and is rejected below; an empty
  // file passes and fails in Parse for want of a header.
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  in.seekg(0);
  if (size < 0 || !in.read(text.data(), static_cast<std::streamsize>(size))) {
    *error = path.string() + ": cannot read";
    return false;
  }
  return Parse(std::move(text), path.string(), error);
}

bool CsvReader::Parse(std::string text, std::string name, std::string* error) {
  name_ = std::move(name);
  text_ = std::move(text);
  // A UTF-8 byte order mark left in place would become part of the first column's name, and Column
  // would not find it.
  at_ = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  line_ = 0;
  rowLine_ = 0;
  header_.clear();
  if (at_ >= text_.size()) {
    *error = name_ + ": empty, no header row";
    return false;
  }
  return ReadRow(&header_, error);
}

bool CsvReader::Column(std::string_view column, std::size_t* index, std::string* error) const {
  for (std::size_t i = 0; i < header_.size(); ++i) {
    if (header_[i] == column) {
      *index = i;
      return true;
    }
  }
  *error = name_ + ": no column " + std::string(column);
  return false;
}

CsvReader::Next CsvReader::Read(std::vector<std::string>* fields, std::string* error) {
  if (at_ >= text_.size()) return Next::kEnd;
  if (!ReadRow(fields, error)) return Next::kBad;
  // The row is already consumed here, so its width error names the line where it began.
  if (fields->size() != header_.size()) {
    *error = name_ + ":" + std::to_string(rowLine_) + ": " + std::to_string(fields->size()) +
             " fields where the header has " + std::to_string(header_.size());
    return Next::kBad;
  }
  return Next::kRow;
}

// Reuses the strings already in the caller's vector; on failure the vector may hold a partial row.
bool CsvReader::ReadRow(std::vector<std::string>* fields, std::string* error) {
  ++line_;
  rowLine_ = line_;
  std::size_t count = 0;
  while (true) {
    if (fields->size() <= count) fields->emplace_back();
    std::string& current = (*fields)[count++];
    current.clear();
    const ScannedField field = ScanField(text_, at_, ',');
    std::string_view value = field.text;
    if (field.quoted) {
      if (!field.closed) {
        *error = name_ + ":" + std::to_string(rowLine_) + ": a quoted field does not end";
        return false;
      }
      // Line feeds inside quotes advance the count but not rowLine_.
      line_ += std::count(value.begin(), value.end(), '\n');
      // Each doubled quote keeps its first half: a""b appends a" here, and the b is appended after
      // the loop.
      for (std::size_t quote; (quote = value.find("\"\"")) != std::string_view::npos;) {
        current.append(value.substr(0, quote + 1));
        value.remove_prefix(quote + 2);
      }
    } else {
      const std::size_t odd = value.find_first_of("\"\r");
      if (odd != std::string_view::npos && value[odd] == '"') {
        *error = name_ + ":" + std::to_string(line_) + ": a quote inside an unquoted field";
        return false;
      }
      // A carriage return ends the row only just before its line feed.
      if (odd != std::string_view::npos &&
          (odd + 1 != value.size() || field.end >= text_.size() || text_[field.end] != '\n')) {
        *error = name_ + ":" + std::to_string(line_) + ": a carriage return without a line feed";
        return false;
      }
      if (odd != std::string_view::npos) value.remove_suffix(1);
    }
    current.append(value);
    at_ = field.end;
    if (at_ >= text_.size()) break;
    const char c = text_[at_++];
    if (c == ',') continue;
    if (c == '\n') break;
    if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') {
      ++at_;
      break;
    }
    *error = name_ + ":" + std::to_string(line_) + ": text after a closing quote";
    return false;
  }
  // Drops fields left over from a longer earlier row.
  fields->resize(count);
  return true;
}

}  // namespace brindlemoxie::app
