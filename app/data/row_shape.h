// The columns of a bar file without a header, told by the shape of its rows: a date, an
// optional time, four prices, a volume and an optional open interest.
#ifndef BRINDLEMOXIE_APP_DATA_ROW_SHAPE_H_
#define BRINDLEMOXIE_APP_DATA_ROW_SHAPE_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/data/import_options.h"

namespace brindlemoxie::app {

// Whether the fields of a file's first line are data rather than names of columns: the first
// reads as a date (or a date and time), or all the others as numbers or times.
bool LooksLikeData(const std::vector<std::string_view>& fields, const DateFormat& format);

struct RowShape {
  std::vector<std::string_view> names;  // as a header names them; empty where none fits
  // Where the rows fit two shapes: "A or --columns B", each as --columns takes it.
  std::string choices;
};

// The shape that the first rows of `rows` (the text from the file's first line on) fit, with
// the open, high, low and close of each in their order.
RowShape ShapeOfRows(std::string_view rows, char delimiter, const DateFormat& format);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_ROW_SHAPE_H_
