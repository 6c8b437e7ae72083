// One open connection to a C3 panel and the protocol spoken over it.
//
// Opening tries a session first (command 118 with the communication
// password; every later request then carries the session identifier the
// panel gave and a sequence number) and falls back, on a second connection,
// to the session-less connect (command 1) of panels without sessions. It
// then reads the panel's serial number and sets the panel's clock from the
// PC clock and the gym's UTC offset; neither of these two can make the
// opening fail.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "c3/clock.h"
#include "c3/frame.h"
#include "c3/link.h"
#include "util/result.h"

namespace tarvo::c3 {

using std::chrono::milliseconds;

// Host, port and communication password of one panel, as the page sends
// them.
struct PanelConfig {
  std::string host;
  std::uint16_t port = 0;
  std::string password;

  bool operator==(const PanelConfig&) const = default;
};

// How long panel exchanges and the watch wait. Tests shorten them.
struct Timing {
  milliseconds io_timeout{3000};    // connect, each read, each write
  milliseconds close_timeout{500};  // the disconnect's answer
  milliseconds poll_pause{300};     // between two polls of a watched panel
  milliseconds retry_pause{3000};   // after a failed poll
};

// What opening needs besides the panel's settings. No offset: the gym's
// offset has not arrived yet, and the panel's clock is left alone.
struct OpenContext {
  Clock& clock;
  Timing timing;
  std::optional<std::int32_t> utc_offset;
};

// A real-time log reply that came after its request's read had given up,
// read out of the way by whatever request came next: its records wait for
// the watcher's next poll. `keep` is false for the reply to a connection's
// first poll when that poll's records were not to be kept (the watcher
// decides when the read gives up).
struct LateLog {
  std::uint8_t command = 0;
  Bytes payload;  // as c3_request would return it
  bool keep = true;
  bool clock_set = false;  // of the connection it came on
};

// A request written whose reply did not come within the read time-out.
struct Unanswered {
  std::uint8_t command = 0;
  bool keep = true;  // for a real-time log request: see LateLog
};

struct C3Session {
  std::optional<std::string> serial;
  std::chrono::steady_clock::time_point clock_instant;  // last clock setting; at first the opening
  std::unique_ptr<Link> link;
  std::uint16_t session_mode = 0;  // 1: every request carries the session header
  std::uint16_t session_id = 0;
  std::uint16_t sequence = 0;       // advanced after every request written
  bool clock_set = false;           // the clock was set on this connection
  bool clock_waits_offset = false;  // opened before the gym's offset was known
  bool polled_once = false;         // the watch has polled this connection
  std::uint64_t generation = 0;     // of the panel settings it was opened with
  // Replies still to come, oldest first. A read that times out before any
  // byte of its reply arrived leaves the connection in step: the reply is
  // read (and a log reply kept in `late_logs`) before the next request's.
  // Only after `kLateWaits` more waits in vain does the connection count
  // as hung.
  std::deque<Unanswered> unanswered;
  int late_waits = 0;
  std::vector<LateLog> late_logs;
  // Why the stream is out of step (a reply cut off in the middle, a reply
  // that never came, a failed write): the connection can only be dropped.
  std::optional<std::string> broken;
};

inline constexpr int kLateWaits = 2;

// One request and its reply, whatever the reply code; first the replies
// still to come of earlier requests. A failure marks the session `broken`
// unless the reply (this one or an earlier one) simply has not come yet.
Result<Reply> c3_exchange(C3Session& session, std::uint8_t command, std::span<const std::uint8_t> data = {});

// One request: the reply's payload (in session mode without the panel's
// 4-byte echo of the header when longer than 3 bytes), or the refusal's
// text for an error reply.
Result<Bytes> c3_request(C3Session& session, std::uint8_t command, std::span<const std::uint8_t> data = {});

// Opens a new connection.
Result<std::unique_ptr<C3Session>> c3_connect(const PanelConfig& config, const OpenContext& context);

// Sets the panel's clock to the PC's time moved by `utc_offset` minutes.
Result<void> c3_set_clock(C3Session& session, std::int32_t utc_offset, Clock& clock);

// Opens `door` for `seconds` (values below 2 are sent as 1).
Result<void> c3_control_output(C3Session& session, std::uint8_t door, std::uint8_t seconds);

// Says goodbye (waiting at most `timeout` for the answer, whatever it is)
// and closes the connection.
void c3_close(std::unique_ptr<C3Session> session, milliseconds timeout);

}  // namespace tarvo::c3
