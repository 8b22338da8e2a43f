// A time zone of the system's time-zone database, named as IANA names them ("Asia/Shanghai").
#ifndef BRINDLEMOXIE_APP_DATA_TIME_ZONE_H_
#define BRINDLEMOXIE_APP_DATA_TIME_ZONE_H_

#include <cstdint>
#include <string>

namespace date {
class time_zone;
}  // namespace date

namespace brindlemoxie::app {

class TimeZone {
 public:
  // On failure returns false and says why.
  static bool Find(const std::string& name, TimeZone* zone, std::string* error);

  // The zone's local time, in seconds since 1970-01-01 00:00 on its clock, of a moment given in
  // seconds since the epoch; daylight saving included.
  std::int64_t LocalSeconds(std::int64_t utcSeconds) const;

 private:
  const date::time_zone* zone_ = nullptr;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_TIME_ZONE_H_
