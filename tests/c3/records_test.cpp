// The panel's calendar, its text items, and log records in both forms.
#include <gtest/gtest.h>

#include <limits>

#include "c3/records.h"
#include "support.h"

namespace tarvo::c3 {
namespace {

using testing::bytes_of;

// Seconds for a calendar time through seconds_of, with no UTC offset applied.
std::int64_t local_seconds(std::int64_t y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0) {
  return seconds_of(DateTime{y, mo, d, h, mi, s});
}

// Builds a packed panel time with no range checks. Every month counts as 31 days and every year as
// 372, so even a day that doesn't exist, like packed(2024, 2, 30), has a value. Example:
// 2024-03-05 is (24 × 372) + (2 × 31) + 4 = 8994 days, and 8994 × 86400 = 777081600.
std::uint32_t packed(std::uint32_t year, unsigned month, unsigned day, std::uint32_t of_day = 0) {
  return ((year - 2000) * 372 + (month - 1) * 31 + (day - 1)) * 86400 + of_day;
}

// Day 0 is 1970-01-01 and 2000-03-01 is day 11017. The loop checks that civil_from_days and
// days_from_civil round-trip, including negative days and days far from 1970.
TEST(Calendar, CivilDays) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  for (std::int64_t d : {-719468ll, -1ll, 0ll, 11016ll, 19845ll, 2932896ll}) {
    DateTime t = civil_from_days(d);
    EXPECT_EQ(days_from_civil(t.year, t.month, t.day), d) << d;
  }
}

// pack_time covers 2000-01-01 00:00:00 (value 0) through 2133-08-18 06:28:15 (0xFFFFFFFF). One
// second past either end gives nullopt, as does anything further out.
TEST(Calendar, PanelClockValues) {
  struct Case {
    std::int64_t local;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {local_seconds(2024, 3, 5, 14, 30), 777133800u},  // ((24 * 372) + (2 * 31) + 4) * 86400 + 52200
      {local_seconds(2000, 1, 1), 0u},
      {local_seconds(1999, 12, 31, 23, 59, 59), std::nullopt},
      {local_seconds(2133, 8, 18, 6, 28, 15), 0xFFFFFFFFu},
      {local_seconds(2133, 8, 18, 6, 28, 16), std::nullopt},
      {local_seconds(2134, 1, 1), std::nullopt},  // beyond 32 bits
      {local_seconds(2136, 1, 1), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pack_time(c.local), c.value) << c.local;
}

// unpack_time only accepts days that exist in the real calendar. February 29 is accepted only in
// leap years (2000 yes; 2023 and 2100 no), and April 31 and February 30 are rejected. Worked top
// value: 4294967295 / 86400 is 49710 days with 23295 s left (06:28:15). 49710 = 133 × 372 + 234,
// and 234 = 7 × 31 + 17, giving 2133-08-18.
TEST(Calendar, PackedTimes) {
  struct Case {
    std::uint32_t value;
    std::optional<std::string> time;
  };
  const Case cases[] = {
      {777133800u, "2024-03-05 14:30:00"},          {packed(2024, 2, 29, 3661), "2024-02-29 01:01:01"},
      {packed(2000, 2, 29), "2000-02-29 00:00:00"}, {packed(2024, 2, 30), std::nullopt},
      {packed(2023, 2, 29), std::nullopt},          {packed(2100, 2, 29), std::nullopt},
      {packed(2024, 4, 31), std::nullopt},          {packed(2024, 12, 31, 86399), "2024-12-31 23:59:59"},
      {0xFFFFFFFFu, "2133-08-18 06:28:15"},
  };
  for (const auto& c : cases) {
    auto t = unpack_time(c.value);
    EXPECT_EQ(t ? std::optional(format_time(*t)) : std::nullopt, c.time) << c.value;
  }
}

// Accepts only decimal digits after at most one leading '+', up to 4294967295. Empty text, a lone
// sign, a minus, inner spaces and trailing letters all give nullopt, and so does an overflow of
// any length.
TEST(Text, WholeNumbers) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"0", 0u},
      {"+12", 12u},
      {"007", 7u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_whole(text), value) << text;
}

// Valid UTF-8 passes through unchanged, including a four-byte sequence. A stray invalid byte
// becomes one U+FFFD, and a truncated sequence becomes a single U+FFFD in total. Overlong forms
// and surrogates are replaced byte by byte.
TEST(Text, LossyUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // a cut sequence is one replacement
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(bytes_of(in)), out) << in;
}

// Encodes one 16-byte fixed log record: card and pin as 4 little-endian bytes each, then one byte
// each for verify, door, event and in/out, then the packed time as 4 little-endian bytes. The
// parameters follow this byte order, not the JSON key order.
Bytes fixed(std::uint32_t card, std::uint32_t pin, std::uint8_t verify, std::uint8_t door, std::uint8_t event,
            std::uint8_t inout, std::uint32_t time) {
  Bytes r;
  for (std::uint32_t v : {card, pin})
    for (int s = 0; s < 32; s += 8) r.push_back(static_cast<std::uint8_t>(v >> s));
  r.insert(r.end(), {verify, door, event, inout});
  for (int s = 0; s < 32; s += 8) r.push_back(static_cast<std::uint8_t>(time >> s));
  return r;
}

// Joins events with "; " at instant 0, so "at" never depends on the time. Skipped records add
// nothing, which leaves "" when none remain.
std::string shown(const std::vector<LogRecord>& records) {
  std::string out;
  for (const auto& r : records) out += (out.empty() ? "" : "; ") + event_json(r, 0).dump();
  return out;
}

// Keys appear in the order event_json writes them. Card is a string while the other fields stay
// numbers, and "at" is 0 to match shown().
std::string expect_event(std::string card, std::uint32_t pin, int door, int event, int inout, int verify,
                         std::string time) {
  return json{{"card", card},   {"pin", pin},       {"door", door}, {"event", event},
              {"inout", inout}, {"verify", verify}, {"at", 0},      {"time", time}}
      .dump();
}

// Each case concatenates its records into one payload, as a reply carries several. A zero card
// falls back to the pin as the card text. Event 255 and a packed date that doesn't exist both drop
// the record without disturbing the order of the rest.
TEST(Records, FixedRecords) {
  // 29700 s = 8 × 3600 + 15 × 60.
  const std::uint32_t may = packed(2024, 5, 1, 29700);  // 08:15:00
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    std::string events;
  };
  const Case cases[] = {
      {"card swipe", {fixed(4711, 12, 4, 2, 27, 1, may)}, expect_event("4711", 12, 2, 27, 1, 4, "2024-05-01 08:15:00")},
      {"no card: the pin", {fixed(0, 12, 4, 1, 0, 0, may)}, expect_event("12", 12, 1, 0, 0, 4, "2024-05-01 08:15:00")},
      {"status record", {fixed(0, 0, 200, 1, 255, 2, may)}, ""},
      {"February 30", {fixed(1, 1, 1, 1, 0, 0, packed(2024, 2, 30))}, ""},
      {"kept in order around skipped ones",
       {fixed(1, 0, 0, 1, 0, 0, may), fixed(0, 0, 0, 1, 255, 0, may), fixed(2, 0, 0, 1, 0, 0, may + 1)},
       expect_event("1", 0, 1, 0, 0, 0, "2024-05-01 08:15:00") + "; " +
           expect_event("2", 0, 1, 0, 0, 0, "2024-05-01 08:15:01")},
  };
  for (const auto& c : cases) {
    Bytes payload;
    for (const auto& r : c.records) payload.insert(payload.end(), r.begin(), r.end());
    EXPECT_EQ(shown(fixed_records(payload)), c.events) << c.name;
  }
}

TEST(Records, TextRecords) {
  // pin 12 appears as the card because cardno is 0.
  const std::string example = expect_event("12", 12, 1, 0, 0, 4, "2024-05-01 08:15:00");
  struct Case {
    std::string text;
    std::string events;
  };
  // A written time must have the form year-month-day, one space, hour:minute:second. A 'T', two
  // spaces, or a missing or extra part rejects the line, while out-of-range parts are kept as
  // written. Absent fields default to 0, except in/out, which defaults to 2. A line carrying a
  // sensor item gives no event.
  const Case cases[] = {
      {"time=2024-05-01 08:15:00,pin=12,cardno=0,eventaddr=1,event=0,inoutstatus=0,verifytype=4", example},
      // Items in any order and separated by tabs, values trimmed, numbers with "+".
      {"event=+0\tverifytype=4 , pin = 12,eventaddr=1,inoutstatus=0,time= 2024-05-01 08:15:00 ", example},
      // A packed time; absent fields take their defaults (in/out 2).
      {"time=" + std::to_string(packed(2024, 5, 1, 29700)) + ",event=27,cardno=99",
       expect_event("99", 0, 0, 27, 2, 0, "2024-05-01 08:15:00")},
      // Low 8 bits; an unreadable number counts as absent.
      {"time=2024-05-01 08:15:00,event=258,eventaddr=257,cardno=5x",
       expect_event("0", 0, 1, 2, 2, 0, "2024-05-01 08:15:00")},
      // Single digits are written out in full.
      {"time=2024-5-1 8:5:0,event=0,cardno=7", expect_event("7", 0, 0, 0, 2, 0, "2024-05-01 08:05:00")},
      // Two lines (CR LF and a blank line between), one event each.
      {"time=2024-05-01 08:15:00,event=0,cardno=1\r\n\r\ntime=2024-05-01 08:15:01,event=0,cardno=2\n",
       expect_event("1", 0, 0, 0, 2, 0, "2024-05-01 08:15:00") + "; " +
           expect_event("2", 0, 0, 0, 2, 0, "2024-05-01 08:15:01")},
      // Skipped: status records, missing or unreadable events and times.
      {"time=2024-05-01 08:15:00,event=255,cardno=1", ""},
      // Only 255 itself is a status record: 511 is a swipe of event type 255.
      {"time=2024-05-01 08:15:00,event=511,cardno=1", expect_event("1", 0, 0, 255, 2, 0, "2024-05-01 08:15:00")},
      {"time=2024-05-01 08:15:00,event=0,sensor=01,cardno=1", ""},
      {"event=0,cardno=1", ""},
      {"time=2024-05-01 08:15:00,cardno=1", ""},
      {"time=2024-05-01 08:15:00,event=x,cardno=1", ""},
      {"time=" + std::to_string(packed(2024, 2, 30)) + ",event=0", ""},
      {"time=2024-05-01T08:15:00,event=0", ""},
      {"time=2024-05-01  08:15:00,event=0", ""},
      {"time=2024-05 08:15:00,event=0", ""},
      {"time=2024-05-01-02 08:15:00,event=0", ""},
      {"time=2024-05-01 08:15,event=0", ""},
      // A written time is taken as written, whatever the ranges of its parts.
      {"time=2024-02-30 08:15:00,event=0", expect_event("0", 0, 0, 0, 2, 0, "2024-02-30 08:15:00")},
      {"time=2024-13-01 08:15:00,event=0", expect_event("0", 0, 0, 0, 2, 0, "2024-13-01 08:15:00")},
      {"time=2024-00-01 08:15:00,event=0", expect_event("0", 0, 0, 0, 2, 0, "2024-00-01 08:15:00")},
      {"time=2024-05-01 24:00:61,event=0", expect_event("0", 0, 0, 0, 2, 0, "2024-05-01 24:00:61")},
      {"time=4294967295-05-01 08:15:00,event=0", expect_event("0", 0, 0, 0, 2, 0, "4294967295-05-01 08:15:00")},
      {"time=2024-05-01 4294967295:15:00,event=0", expect_event("0", 0, 0, 0, 2, 0, "2024-05-01 4294967295:15:00")},
      {"", ""},
      {"\xFF\xFE", ""},
  };
  // Built with bytes_of, so the last case feeds bytes that aren't valid UTF-8 and must yield no
  // event.
  for (const auto& c : cases) EXPECT_EQ(shown(text_records(bytes_of(c.text))), c.events) << c.text;
}

// The instant of a written time whose parts are out of range is that of the
// time they count on to; the arithmetic holds for every 32-bit part.
TEST(Records, OddWrittenTimesCountOn) {
  // Parses one written time and returns its instant at a 60-minute offset. It returns -1 when no
  // record came out, so a comparison still fails visibly.
  auto at = [](const std::string& time) {
    auto records = text_records(bytes_of("time=" + time + ",event=0"));
    EXPECT_EQ(records.size(), 1u) << time;
    return records.empty() ? std::int64_t{-1} : instant_ms(records[0].time, 60);
  };
  struct Case {
    const char* odd;
    const char* same_as;
  } cases[] = {
      {"2024-13-01 00:00:00", "2025-01-01 00:00:00"}, {"2024-25-01 00:00:00", "2026-01-01 00:00:00"},
      {"2024-00-01 00:00:00", "2023-12-01 00:00:00"}, {"2024-02-30 00:00:00", "2024-03-01 00:00:00"},
      {"2024-05-00 00:00:00", "2024-04-30 00:00:00"}, {"2024-05-01 08:14:61", "2024-05-01 08:15:01"},
      {"2024-05-01 24:60:00", "2024-05-02 01:00:00"},
  };
  // Each odd time must give exactly the instant of its normalized twin. Month 13 is January of the
  // next year, day 0 is the last day of the month before, and second 61 is one second into the
  // next minute.
  for (const auto& c : cases) EXPECT_EQ(at(c.odd), at(c.same_as)) << c.odd;
  // 08:15 local minus the 60-minute offset is 07:15 UTC, which is 1714547700 s, times 1000.
  EXPECT_EQ(at("2024-05-01 08:15:00"), 1714547700000);  // 07:15 UTC
  // With every part at 4294967295 the millisecond instant exceeds 64 bits and saturates at the
  // maximum instead of wrapping.
  EXPECT_EQ(at("4294967295-4294967295-4294967295 4294967295:4294967295:4294967295"),
            std::numeric_limits<std::int64_t>::max());
  // A huge hour must still move the instant forward; the arithmetic must not wrap into the past.
  EXPECT_GT(at("2024-05-01 4294967295:15:00"), at("2024-05-01 08:15:00"));
}

TEST(Records, EventKeysInOrder) {
  // The record's fields run card, pin, verify, door, event, inout, time, matching the fixed
  // record's bytes. The JSON puts door and event before verify.
  LogRecord r{4711, 12, 4, 2, 27, 1, DateTime{2024, 5, 1, 8, 15, 0}};
  // The instant passed in comes out unchanged as "at"; it is not derived from the record's time.
  EXPECT_EQ(event_json(r, 1714551300000).dump(),
            R"({"card":"4711","pin":12,"door":2,"event":27,"inout":1,"verify":4,"at":1714551300000,)"
            R"("time":"2024-05-01 08:15:00"})");
}

}  // namespace
}  // namespace tarvo::c3
