/*
 * Converts between host time and calendar fields through the C library, shifting its year and
 * month offsets.
 */
#include "platform/local_time.h"

namespace kolvex {

bool localFieldsOf(std::time_t time, LocalFields* fields) {
  std::tm tm = {};
  if (localtime_r(&time, &tm) == nullptr) return false;
  *fields = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour,        tm.tm_min,     tm.tm_sec};
  return true;
}

std::time_t hostTimeOfLocal(const LocalFields& fields) {
  std::tm tm = {};
  tm.tm_year = fields.year - 1900;
  // Month 13 goes in as 12, which mktime carries into January of the next year.
  tm.tm_mon = fields.month - 1;
  tm.tm_mday = fields.day;
  tm.tm_hour = fields.hour;
  tm.tm_min = fields.minute;
  tm.tm_sec = fields.second;
  tm.tm_isdst = -1;  // let the zone's rules decide summer time
  return std::mktime(&tm);
}

}  // namespace kolvex
