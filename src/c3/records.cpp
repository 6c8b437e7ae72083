/*
 * Converts between the panel's packed timestamps and calendar dates, parses key=value text, and
 * turns log replies of both formats into LogRecord values. days_from_civil and civil_from_days map
 * proleptic Gregorian dates to day counts from 1970-01-01, and seconds_of, instant_ms, pack_time
 * and unpack_time build on them. The packed format gives every month 31 days and every year 12
 * such months, counted from 2000. fixed_records walks fixed-size records, and text_records splits
 * text replies into lines for text_record; both skip status records and records whose time does
 * not decode, and event_json shapes one record for the page.
 */
#include "c3/records.h"

#include <array>
#include <cstdio>
#include <limits>

#include "util/text.h"

namespace tarvo::c3 {

// ---- calendar ----

namespace {

constexpr std::int64_t kDay = 86400;
// A packed year is 12 * 31 = 372 days whatever the real calendar says.
constexpr std::int64_t kPackedMonth = 31 * kDay;
constexpr std::int64_t kPackedYear = 12 * kPackedMonth;

// C++ division truncates toward zero, so one is subtracted when the remainder is nonzero and the
// signs differ; for example floor_div(-1, 12) = 0 - 1 = -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // The year is shifted to start in March so the leap day falls at its end. Example for
  // 1970-01-01: year 1969, era 4, yoe 369, doy (153*10+2)/5 = 306, doe 369*365+92-3+306 = 135080,
  // result 4*146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  std::int64_t era = floor_div(year, 400);
  std::int64_t yoe = year - era * 400;
  std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateTime civil_from_days(std::int64_t days) {
  // This adds back the offset that days_from_civil subtracts, so day 0 is 1970-01-01 again.
  days += 719468;
  std::int64_t era = floor_div(days, 146097);
  std::int64_t doe = days - era * 146097;
  // yoe runs from 0 to 399; the corrections take out the leap days counted inside the era.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  DateTime t;
  t.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March, so 10 and 11 are January and February of the following year,
  // hence the +1 on the year.
  t.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2);
  return t;
}

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  // Callers pass only months 1 to 12: unpack_time and seconds_of both derive the month modulo 12.
  return kDays[month - 1];
}

std::int64_t seconds_of(const DateTime& t) {
  // Written times are taken without range checks: months beyond 12 (or 0)
  // roll into the next (or previous) years, and days, hours, minutes and
  // seconds beyond their ranges count on from the start of the month. All of
  // it in 64 bits, where parts of up to 32 bits each cannot overflow.
  std::int64_t month0 = std::int64_t{t.month} - 1;  // -1 for month 0
  // Example: month 0 of 2024 gives month0 -1, floor_div -1, year 2023 and month -1 + 12 + 1 = 12,
  // which is December 2023.
  std::int64_t year = t.year + floor_div(month0, 12);
  auto month = static_cast<unsigned>(month0 - floor_div(month0, 12) * 12 + 1);
  // Day 0 lands on the last day of the previous month, and a day beyond the month's length counts
  // on into the next one.
  std::int64_t days = days_from_civil(year, month, 1) + std::int64_t{t.day} - 1;
  return days * kDay + std::int64_t{t.hour} * 3600 + std::int64_t{t.minute} * 60 + std::int64_t{t.second};
}

std::int64_t instant_ms(const DateTime& local, std::int32_t utc_offset) {
  // Saturates instead of overflowing, for times far beyond any real one.
  std::int64_t seconds = 0, ms = 0;
  // The offset in minutes is subtracted because local time is UTC plus the offset; for example
  // local 12:00 at offset 120 is 10:00 UTC. On overflow, the sign of the local time picks which
  // end to return.
  if (__builtin_sub_overflow(seconds_of(local), std::int64_t{utc_offset} * 60, &seconds) ||
      __builtin_mul_overflow(seconds, std::int64_t{1000}, &ms))
    return seconds_of(local) < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return ms;
}

std::optional<DateTime> unpack_time(std::uint32_t packed) {
  DateTime t;
  // Example: packed 0 is 2000-01-01 00:00:00, and 32140800 (one packed year, 372 * 86400) is
  // 2001-01-01 00:00:00.
  t.year = 2000 + packed / kPackedYear;
  t.month = static_cast<unsigned>((packed / kPackedMonth) % 12 + 1);
  t.day = static_cast<unsigned>((packed / kDay) % 31 + 1);
  // Days that the 31-day layout allows but the calendar does not, such as 30 February, are
  // refused.
  if (t.day > days_in_month(t.year, t.month)) return std::nullopt;
  std::uint32_t of_day = packed % kDay;
  t.hour = of_day / 3600;
  t.minute = of_day / 60 % 60;
  t.second = of_day % 60;
  return t;
}

std::optional<std::uint32_t> pack_time(std::int64_t local_seconds) {
  std::int64_t days = floor_div(local_seconds, kDay);
  std::int64_t of_day = local_seconds - days * kDay;
  DateTime t = civil_from_days(days);
  // Years outside 2000 to 2135 are refused early; within them, the check below still refuses
  // values past 32 bits, which packed years reach during 2133.
  if (t.year < 2000 || t.year > 2135) return std::nullopt;
  // Example: 2001-01-01 00:00:00 gives (1*372 + 0 + 0) * 86400 + 0 = 32140800.
  std::int64_t value = ((t.year - 2000) * 372 + (t.month - 1) * 31 + (t.day - 1)) * kDay + of_day;
  if (value > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::string format_time(const DateTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(t.year), t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

// ---- text ----

Items parse_items(std::string_view text) {
  Items items;
  std::size_t start = 0;
  // With <= the text after the last separator is still read, even when it is empty. Items without
  // '=' are skipped, and a later duplicate key replaces the earlier one.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(",\t\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(start, end - start);
    // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c".
    if (auto eq = item.find('='); eq != std::string_view::npos)
      items.insert_or_assign(std::string(trim(item.substr(0, eq))), std::string(trim(item.substr(eq + 1))));
    start = end + 1;
  }
  return items;
}

std::optional<std::string> serial_of(std::span<const std::uint8_t> payload) {
  Items items = parse_items(utf8_lossy(payload));
  auto it = items.find("~SerialNumber");
  if (it == items.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> parse_whole(std::string_view text) {
  // A single leading '+' is allowed, so "+" alone and "++5" both fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // This is checked after each digit, so more than 32 bits fails instead of wrapping.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// ---- log records ----

namespace {

std::uint32_t u32_at(std::span<const std::uint8_t> p, std::size_t at) {
  // Little-endian. The top byte is widened before the shift so the shift by 24 stays unsigned.
  return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
}

// Splits at every `separator`; exactly three whole numbers or none.
std::optional<std::array<std::uint32_t, 3>> three_numbers(std::string_view text, char separator) {
  std::array<std::uint32_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t end = text.find(separator);
    // The first two parts must end at a separator and the third must not, so "2024-1-5" passes
    // while "2024-1" and "2024-1-5-9" fail.
    if ((i < 2) == (end == std::string_view::npos)) return std::nullopt;
    auto number = parse_whole(text.substr(0, end));
    if (!number) return std::nullopt;
    out[i] = *number;
    text = i < 2 ? text.substr(end + 1) : std::string_view{};
  }
  return out;
}

// "YYYY-MM-DD HH:MM:SS" in whole numbers, taken as written: no part is
// checked against its range (seconds_of counts odd values on).
std::optional<DateTime> read_written_time(std::string_view text) {
  std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto date = three_numbers(text.substr(0, space), '-');
  auto time = three_numbers(text.substr(space + 1), ':');
  if (!date || !time) return std::nullopt;
  auto [year, month, day] = *date;
  auto [hour, minute, second] = *time;
  return DateTime{year, month, day, hour, minute, second};
}

std::optional<LogRecord> text_record(std::string_view line) {
  Items items = parse_items(line);
  auto number = [&](std::string_view key) -> std::optional<std::uint32_t> {
    auto it = items.find(key);
    return it == items.end() ? std::nullopt : parse_whole(it->second);
  };
  auto event = number("event");
  // Only the value 255 itself marks a status record; 511 is event type 255.
  if (!event || *event == kStatusEvent) return std::nullopt;
  // Records that carry a sensor key are skipped.
  if (items.count("sensor")) return std::nullopt;
  auto written = items.find("time");
  if (written == items.end()) return std::nullopt;
  std::optional<DateTime> time;
  // A time that parses as a whole number is taken as packed; anything else is tried as the written
  // form.
  if (auto packed = parse_whole(written->second)) time = unpack_time(*packed);
  else time = read_written_time(written->second);
  if (!time) return std::nullopt;

  LogRecord r;
  r.event = static_cast<std::uint8_t>(*event);
  r.time = *time;
  r.card = number("cardno").value_or(0);
  r.pin = number("pin").value_or(0);
  r.verify = static_cast<std::uint8_t>(number("verifytype").value_or(0));
  r.door = static_cast<std::uint8_t>(number("eventaddr").value_or(0));
  // A missing inoutstatus defaults to 2, while other missing numbers default to 0.
  r.inout = static_cast<std::uint8_t>(number("inoutstatus").value_or(2));
  return r;
}

}  // namespace

std::vector<LogRecord> fixed_records(std::span<const std::uint8_t> payload) {
  std::vector<LogRecord> out;
  // A trailing partial record is ignored.
  for (std::size_t at = 0; at + kFixedRecordSize <= payload.size(); at += kFixedRecordSize) {
    auto p = payload.subspan(at, kFixedRecordSize);
    if (p[10] == kStatusEvent) continue;
    auto time = unpack_time(u32_at(p, 12));
    if (!time) continue;
    // The card and pin are read at offsets 0 and 4, bytes 8 to 11 fill the next four fields in
    // order, and the packed time is read at offset 12.
    out.push_back(LogRecord{u32_at(p, 0), u32_at(p, 4), p[8], p[9], p[10], p[11], *time});
  }
  return out;
}

std::vector<LogRecord> text_records(std::span<const std::uint8_t> payload) {
  std::string text = utf8_lossy(payload);
  std::vector<LogRecord> out;
  std::string_view rest = text;
  while (!rest.empty()) {
    // Lines split at CR or LF alone, so CRLF leaves an empty line that is skipped.
    std::size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    if (!line.empty())
      if (auto record = text_record(line)) out.push_back(*record);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

json event_json(const LogRecord& r, std::int64_t at_ms) {
  // The card falls back to the pin when it is 0 and is sent as text.
  return json{{"card", std::to_string(r.card != 0 ? r.card : r.pin)},
              {"pin", r.pin},
              {"door", r.door},
              {"event", r.event},
              {"inout", r.inout},
              {"verify", r.verify},
              {"at", at_ms},
              {"time", format_time(r.time)}};
}

}  // namespace tarvo::c3
