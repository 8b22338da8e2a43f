/*
 * Looks up a zone with the date library, whose exception for an unknown name becomes an error
 * text, and converts UTC seconds with it; Find must succeed before LocalSeconds, which
 * dereferences the zone pointer.
 */
#include "app/data/time_zone.h"

#include <date/tz.h>

#include <chrono>
#include <exception>

namespace brindlemoxie::app {

bool TimeZone::Find(const std::string& name, TimeZone* zone, std::string* error) {
  try {
    zone->zone_ = date::locate_zone(name);
    return true;
  } catch (const std::exception&) {
    *error = "--timezone '" + name +
             "' is not in the system's time-zone database; give an IANA name such as "
             "Asia/Shanghai or America/New_York";
    return false;
  }
}

std::int64_t TimeZone::LocalSeconds(std::int64_t utcSeconds) const {
  const date::sys_seconds moment{std::chrono::seconds{utcSeconds}};
  return zone_->to_local(moment).time_since_epoch().count();
}

}  // namespace brindlemoxie::app
