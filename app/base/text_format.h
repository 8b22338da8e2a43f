// Small text pieces the output files share: integers, times of day and CSV fields.
#ifndef BRINDLEMOXIE_APP_BASE_TEXT_FORMAT_H_
#define BRINDLEMOXIE_APP_BASE_TEXT_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace brindlemoxie::app {

void AppendInt(std::string& out, std::int64_t value);

// A time of day HHMMSS as six digits: 93000 is "093000".
void AppendTime(std::string& out, std::int32_t hhmmss);

// The field as it stands, or in double quotes (inner quotes doubled) when it holds a comma, a
// quote or a line break.
void AppendCsvField(std::string& out, std::string_view field);

// YYYYMMDD as "YYYY-MM-DD" and HHMMSS as "HH:MM:SS", for people to read.
std::string IsoDate(std::int32_t yyyymmdd);
std::string IsoTime(std::int32_t hhmmss);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_BASE_TEXT_FORMAT_H_
