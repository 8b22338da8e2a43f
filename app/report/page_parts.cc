/*
 * Supplies the opening markup and the number helpers that the drawn pages build on. AppendPageTop
 * leaves the body element open for the caller to fill and close.
 */
#include "app/report/page_parts.h"

#include <fmt/format.h>

#include <cmath>

#include "app/report/json_text.h"
#include "app/report/report_assets.h"

namespace brindlemoxie::app {

void AppendPageTop(std::string& out, std::string_view title, std::string_view style,
                   const std::vector<std::pair<std::string, std::string>>& details) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendHtmlText(out, title);
  out += "</title>\n<style>\n";
  for (const std::string_view piece : PageStyle()) out += piece;
  // Comes after the shared sheet, so at equal specificity the page's own rules win. It is written
  // unescaped.
  out += style;
  out += "</style>\n</head>\n<body>\n<header class=\"top\">\n<h1 id=\"title\">";
  AppendHtmlText(out, title);
  out += "</h1>\n<dl id=\"details\">";
  for (const auto& [name, value] : details) {
    out += "<div><dt>";
    AppendHtmlText(out, name);
    out += "</dt><dd>";
    AppendHtmlText(out, value);
    out += "</dd></div>";
  }
  out += "</dl>\n</header>\n";
}

std::string SvgNumber(double value) { return fmt::format("{:.1f}", value); }

// From 0 to 23 the raw step is 4.6 and the magnitude 1, so 5 is the first factor that reaches it:
// 0, 5, 10, 15, 20.
std::vector<double> AxisTicks(double low, double high) {
  const double raw = (high - low) / 5;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  double step = magnitude;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * magnitude;
    if (step >= raw) break;
  }
  std::vector<double> ticks;
  // The small tolerance keeps a last tick that rounding pushed just past high.
  for (double tick = std::ceil(low / step) * step; tick <= high + step * 1e-9; tick += step) {
    // Rounding residue near zero would otherwise show up as a label like 1e-17.
    ticks.push_back(std::abs(tick) < step * 1e-9 ? 0 : tick);
  }
  return ticks;
}

}  // namespace brindlemoxie::app
