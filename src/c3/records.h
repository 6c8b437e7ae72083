// What panels send as text and as log records, and the calendars involved.
//
// Panels count time in their own calendar of 31-day months and 372-day
// years from 2000-01-01, in the gym's local time ("packed time"). Log
// records come either as fixed 16-byte records or as lines of key=value
// items; both decode to LogRecord, whose time stays local.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/utf8.h"

namespace tarvo::c3 {

// ---- calendar ----

struct DateTime {
  std::int64_t year = 1970;
  unsigned month = 1, day = 1;  // 1-based
  unsigned hour = 0, minute = 0, second = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date (month and day in
// range), and back.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
DateTime civil_from_days(std::int64_t days);
unsigned days_in_month(std::int64_t year, unsigned month);

// Seconds since 1970-01-01 of a date and time taken as UTC. Parts beyond
// their ranges count on (month 13 is January of the next year, second 61 is
// a minute and a second), as panels' written times are not range-checked.
std::int64_t seconds_of(const DateTime& t);

// The instant, in milliseconds since 1970, of a panel's local time in a gym
// `utc_offset` minutes east of UTC.
// Saturated at the limits of 64 bits.
std::int64_t instant_ms(const DateTime& local, std::int32_t utc_offset);

// A packed time; none when its day does not exist in that month.
std::optional<DateTime> unpack_time(std::uint32_t packed);

// The packed value of local seconds since 1970; none outside the years
// 2000-2135 or beyond 32 bits.
std::optional<std::uint32_t> pack_time(std::int64_t local_seconds);

// "YYYY-MM-DD HH:MM:SS".
std::string format_time(const DateTime& t);

// ---- text ----

// Items separated by ",", tab, CR or LF; in each the text before the first
// "=" is the key and the rest the value, both trimmed; items without "=" are
// ignored and a later item with the same key wins.
using Items = std::map<std::string, std::string, std::less<>>;
Items parse_items(std::string_view text);

// The "~SerialNumber" value of a parameter reply (items as above).
std::optional<std::string> serial_of(std::span<const std::uint8_t> payload);

// Decimal digits with an optional leading "+", at most 4294967295.
std::optional<std::uint32_t> parse_whole(std::string_view text);

// ---- log records ----

struct LogRecord {
  std::uint32_t card = 0;
  std::uint32_t pin = 0;
  std::uint8_t verify = 0;
  std::uint8_t door = 0;
  std::uint8_t event = 0;
  std::uint8_t inout = 0;
  DateTime time;  // the panel's local time
};

inline constexpr std::size_t kFixedRecordSize = 16;
inline constexpr std::uint8_t kStatusEvent = 255;

// Records of a real-time log payload in fixed form (its length a multiple of
// 16). Status records and records with an impossible date are left out.
std::vector<LogRecord> fixed_records(std::span<const std::uint8_t> payload);

// Records of a real-time log payload in text form, one per line. Status
// records ("sensor" items or an event of exactly 255) and records without a
// readable event or time are left out. A written time is kept as written,
// whatever its parts' ranges; a packed time must name a real day.
std::vector<LogRecord> text_records(std::span<const std::uint8_t> payload);

// The card event the page receives: {card, pin, door, event, inout, verify,
// at, time}; `at` in milliseconds since 1970.
json event_json(const LogRecord& record, std::int64_t at_ms);

}  // namespace tarvo::c3
