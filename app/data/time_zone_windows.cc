/*
 * Refuses every zone name without touching the zone object, and returns UTC seconds unchanged so
 * that callers of LocalSeconds still build and link.
 */
#include <string>

#include "app/data/time_zone.h"

namespace brindlemoxie::app {

bool TimeZone::Find(const std::string& name, TimeZone*, std::string* error) {
  *error = "--timezone '" + name +
           "': this Windows build has no time-zone database; convert the file's stamps on "
           "Linux, or leave out --timezone to take them as written";
  return false;
}

std::int64_t TimeZone::LocalSeconds(std::int64_t utcSeconds) const { return utcSeconds; }

}  // namespace brindlemoxie::app
