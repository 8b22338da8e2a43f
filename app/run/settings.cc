#include "app/run/settings.h"

#include "app/data/bar_import.h"
#include "app/data/calendar.h"

namespace brindlemoxie::app {
namespace {

bool ReadNumber(std::string_view text, std::size_t from, std::size_t digits, std::int32_t* value) {
  if (text.size() < from + digits) return false;
  std::int32_t v = 0;
  for (std::size_t i = from; i < from + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseIsoDate(std::string_view text, std::int32_t* yyyymmdd) {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !ReadNumber(text, 0, 4, &year) ||
      !ReadNumber(text, 5, 2, &month) || !ReadNumber(text, 8, 2, &day) ||
      !IsValidDate(year, month, day)) {
    return false;
  }
  *yyyymmdd = year * 10000 + month * 100 + day;
  return true;
}

bool ParseClock(std::string_view text, host::HostConfig* config) {
  if (text == "wall") {
    config->clock = host::ClockMode::kWall;
    return true;
  }
  if (text == "bar") {
    config->clock = host::ClockMode::kBar;
    return true;
  }
  std::int32_t date = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  if (text.size() != 19 || !ParseIsoDate(text.substr(0, 10), &date) || text[10] != ' ' ||
      text[13] != ':' || text[16] != ':' || !ReadNumber(text, 11, 2, &hour) ||
      !ReadNumber(text, 14, 2, &minute) || !ReadNumber(text, 17, 2, &second) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  config->clock = host::ClockMode::kFixed;
  config->fixedDate = date;
  config->fixedTime = hour * 10000 + minute * 100 + second;
  return true;
}

bool ParseFillMode(std::string_view text, host::FillMode* fill) {
  if (text == "immediate") {
    *fill = host::FillMode::kImmediate;
  } else if (text == "checkout") {
    *fill = host::FillMode::kCheckout;
  } else {
    return false;
  }
  return true;
}

bool ParseOnOff(std::string_view text, bool* on) {
  if (text != "on" && text != "off") return false;
  *on = text == "on";
  return true;
}

bool ParseTrueFalse(std::string_view text, bool* value) {
  if (text != "true" && text != "false") return false;
  *value = text == "true";
  return true;
}

bool ValidVolumeShare(double share) { return share > 0 && share <= 1; }

bool ParseBarType(std::string_view text, std::int32_t* code) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '6') {
    *code = text[0] - '0';
    return true;
  }
  for (std::int32_t c = 0; c <= 6; ++c) {
    if (text == BarTypeName(c)) {
      *code = c;
      return true;
    }
  }
  return false;
}

bool ApplyInstrumentOptions(const HostOptionValues& values, HostSettings* settings,
                            std::string* error) {
  InstrumentSettings instrument;
  if (!values.instrumentFile.empty() &&
      !ReadInstrumentFile(values.instrumentFile, &instrument, error)) {
    return false;
  }
  instrument.OverrideWith(values.given);
  if (!ApplyInstrumentSettings(instrument, &settings->host, error)) return false;
  settings->exchangeName = instrument.ExchangeName();
  return true;
}

bool ApplyHostOptions(const HostOptionValues& values, HostSettings* settings, std::string* error) {
  host::HostConfig& host = settings->host;
  if (!ParseClock(values.clock, &host)) {
    *error = "--clock must be wall, bar or \"YYYY-MM-DD HH:MM:SS\", not '" + values.clock + "'";
    return false;
  }
  if (!ParseFillMode(values.fill, &host.fill)) {
    *error = "--fill must be immediate or checkout, not '" + values.fill + "'";
    return false;
  }
  if (!ParseOnOff(values.marginCheck, &host.marginCheck)) {
    *error = "--margin-check must be on or off, not '" + values.marginCheck + "'";
    return false;
  }
  if (values.slippage) {
    if (*values.slippage < 0) {
      *error = "--slippage-ticks must be at least 0";
      return false;
    }
    host.slippageTicks = *values.slippage;
  }
  if (values.maxVolumeShare) {
    if (!ValidVolumeShare(*values.maxVolumeShare)) {
      *error = "--max-volume-share must be a number above 0 and at most 1";
      return false;
    }
    host.maxVolumeShare = *values.maxVolumeShare;
  }
  if (values.chunk) {
    if (*values.chunk < 1) {
      *error = "--chunk must be at least 1";
      return false;
    }
    settings->chunk = *values.chunk;
  }
  if (values.barType) {
    std::int32_t code = 0;
    if (!ParseBarType(*values.barType, &code)) {
      *error =
          "--bar-type must be a code 0 to 6 or tick, second, minute, day, week, month, year; "
          "not '" +
          *values.barType + "'";
      return false;
    }
    settings->barType = code;
  }
  settings->modulePath = values.modulePath;
  return true;
}

}  // namespace brindlemoxie::app
