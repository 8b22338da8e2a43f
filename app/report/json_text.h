// JSON text for data that is embedded in an HTML page.
//
// The page carries its data in a <script type="application/json"> element, whose content ends
// at the first "</script". Strings are therefore written with every '<' escaped, which also
// keeps "<!--" out of the element; numbers and punctuation never contain one.
#ifndef BRINDLEMOXIE_APP_REPORT_JSON_TEXT_H_
#define BRINDLEMOXIE_APP_REPORT_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace brindlemoxie::app {

// Appends `text` as a quoted JSON string. Bytes that are not valid UTF-8 become U+FFFD, so
// the result is valid JSON whatever the input.
void AppendJsonString(std::string& out, std::string_view text);

// Appends the number as the host's Text writes it, or null when it is not finite.
void AppendJsonNumber(std::string& out, double value);

// Whether `text` is a number in JSON's grammar ("-0.5", "1e+308"; not "+1", ".5", "inf").
bool IsJsonNumber(std::string_view text);

// Appends a field of a CSV file the run wrote: null when empty, the text itself when it is a
// JSON number (so numbers reach the page exactly as the host wrote them), a string otherwise.
void AppendJsonField(std::string& out, std::string_view field);

// `key` as a JSON string and the colon after it.
void AppendJsonKey(std::string& out, std::string_view key);

// A JSON array being built one element at a time.
class JsonArray {
 public:
  // The text to append the next element to.
  std::string& Next() {
    text_.push_back(text_.empty() ? '[' : ',');
    return text_;
  }
  void AppendTo(std::string& out) const {
    out.append(text_.empty() ? "[" : text_);
    out.push_back(']');
  }

 private:
  std::string text_;
};

// Appends `text` with &, <, > and " as HTML entities, for an element's text or an attribute.
void AppendHtmlText(std::string& out, std::string_view text);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_REPORT_JSON_TEXT_H_
