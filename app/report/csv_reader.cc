/*
 * Turns CSV text held in memory into rows of unescaped fields. Open loads the whole file and hands
 * it to Parse, which resets the state and reads the header through ReadRow; Read uses ReadRow too
 * and checks the field count against that header. The calls share one position in the text, so
 * rows come once, in file order, and Parse or Open must succeed before Column or Read.
 */
#include "app/report/csv_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace brindlemoxie::app {

bool CsvReader::Open(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    *error = path.string() + ": cannot open: " + std::strerror(errno);
    return false;
  }
  // The stream was opened at its end, so tellg gives the size, or -1 on failure, which the check
  // below reports as unreadable.
  const std::streamoff size = in.tellg();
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
  // A UTF-8 byte order mark takes three bytes and would otherwise become part of the first
  // column's name.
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
  if (fields->size() != header_.size()) {
    *error = name_ + ":" + std::to_string(rowLine_) + ": " + std::to_string(fields->size()) +
             " fields where the header has " + std::to_string(header_.size());
    return Next::kBad;
  }
  return Next::kRow;
}

bool CsvReader::ReadRow(std::vector<std::string>* fields, std::string* error) {
  ++line_;
  rowLine_ = line_;
  std::size_t count = 0;
  const auto field = [&]() -> std::string& {
    // Strings left from the row before are reused along with their buffers. Growing the vector can
    // move its elements, which is why current is set anew for each field.
    if (fields->size() <= count) fields->emplace_back();
    std::string& f = (*fields)[count++];
    f.clear();
    return f;
  };
  std::string* current = &field();
  while (true) {
    const bool quoted = at_ < text_.size() && text_[at_] == '"';
    if (quoted) {
      ++at_;
      while (true) {
        const std::size_t quote = text_.find('"', at_);
        if (quote == std::string::npos) {
          *error = name_ + ":" + std::to_string(rowLine_) + ": a quoted field does not end";
          return false;
        }
        // Line feeds inside quotes count too, so later messages name the right line.
        for (std::size_t i = at_; i < quote; ++i) {
          if (text_[i] == '\n') ++line_;
        }
        current->append(text_, at_, quote - at_);
        at_ = quote + 1;
        // A doubled quote stands for one quote and the field goes on: "b""c" gives b"c.
        if (at_ < text_.size() && text_[at_] == '"') {
          current->push_back('"');
          ++at_;
        } else {
          break;
        }
      }
    } else {
      const std::size_t end = text_.find_first_of(",\r\n\"", at_);
      const std::size_t stop = end == std::string::npos ? text_.size() : end;
      if (stop < text_.size() && text_[stop] == '"') {
        *error = name_ + ":" + std::to_string(line_) + ": a quote inside an unquoted field";
        return false;
      }
      current->append(text_, at_, stop - at_);
      at_ = stop;
    }
    // After a final comma the loop runs once more at the end of the text, so a, gives two fields,
    // the second empty.
    if (at_ >= text_.size()) break;
    const char c = text_[at_];
    if (c == ',') {
      ++at_;
      current = &field();
      continue;
    }
    if (c == '\n') {
      ++at_;
      break;
    }
    if (c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
      at_ += 2;
      break;
    }
    *error = name_ + ":" + std::to_string(line_) +
             (quoted ? ": text after a closing quote" : ": a carriage return without a line feed");
    return false;
  }
  // Drops fields left from a longer row before.
  fields->resize(count);
  return true;
}

}  // namespace brindlemoxie::app
