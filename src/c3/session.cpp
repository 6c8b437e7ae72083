/*
 * Carries requests and replies over one panel connection, and opens and closes that connection.
 * c3_exchange first drains replies still owed to earlier requests through catch_up, which keeps
 * real-time log payloads in late_logs, then writes the framed request and reads one reply;
 * read_one decides whether a failed read leaves the stream in step or marks the session broken.
 * c3_request builds on c3_exchange, stripping the session echo and turning error replies into
 * text. c3_connect tries session mode first, falls back to a new session-less connection, then
 * reads the serial number and sets the clock.
 */
#include "c3/session.h"

#include "c3/records.h"
#include "c3/socket.h"
#include "util/text.h"

namespace tarvo::c3 {
namespace {

// Serves as both the session identifier and the first sequence number until the panel's answer to
// the session request supplies the real identifier.
constexpr std::uint16_t kOpeningHeader = 0xFEFE;
constexpr std::uint8_t kBadPassword = 0xF2;
constexpr std::uint8_t kUnknownCommand = 0xF3;
constexpr const char* kPasswordText = "the panel refused its communication password";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The "host:port" form used to prefix connection error texts.
std::string panel_name(const PanelConfig& config) { return config.host + ":" + std::to_string(config.port); }

std::unique_ptr<C3Session> new_session(std::unique_ptr<Link> link, std::uint16_t mode, std::uint16_t header) {
  auto session = std::make_unique<C3Session>();
  session->link = std::move(link);
  session->session_mode = mode;
  session->session_id = header;
  session->sequence = header;
  return session;
}

Error first_dial_error(const PanelConfig& config, const Dialed& dialed) {
  using Failure = Dialed::Failure;
  switch (dialed.failure) {
    case Failure::refused: return err(panel_name(config) + " refused the connection");
    case Failure::timed_out:
      return err("no answer from " + panel_name(config) + " (address, cable, or ZKAccess still connected)");
    case Failure::setup: return err(dialed.reason);
    default: return err(panel_name(config) + ": " + dialed.reason);
  }
}

// Both the fixed and the text form of the log request count, so catch_up keeps late replies to
// either.
bool is_log(std::uint8_t command) { return command == command::kRealTimeLog || command == command::kRealTimeLogText; }

// The payload of a reply as a request returns it.
Result<Bytes> payload_of(const C3Session& session, Reply reply) {
  Bytes payload = std::move(reply.payload);
  // In session mode a payload of 4 or more bytes starts with the panel's echo of the header, which
  // is dropped: a 10-byte payload leaves 6 bytes, a 3-byte one stays whole. The refusal code is
  // read after this stripping.
  if (session.session_mode == 1 && payload.size() > 3) payload.erase(payload.begin(), payload.begin() + 4);
  if (reply.code == kErrorReply) {
    std::uint8_t code = refusal_code(payload);
    if (code == kBadPassword) return err(kPasswordText);
    if (code == kUnknownCommand) return err("the panel does not know this command");
    return err("the panel refused (" + std::to_string(code) + ")");
  }
  return payload;
}

// One reply off the link. A reply that has not begun to arrive within the
// read time-out leaves the session in step; anything else that fails
// breaks it.
Result<Reply> read_one(C3Session& session) {
  bool begun = false;
  auto reply = read_reply(*session.link, &begun);
  // Only a time-out text with no byte of the reply received keeps the session usable; a partial
  // reply or any other error marks it broken.
  if (!reply && (begun || reply.error() != kTimeoutText)) session.broken = reply.error();
  return reply;
}

// Reads the replies still to come of earlier requests, keeping those of
// real-time log requests.
Result<void> catch_up(C3Session& session) {
  while (!session.unanswered.empty()) {
    auto reply = read_one(session);
    if (!reply) {
      // late_waits counts consecutive vain waits across calls and is reset once a reply arrives;
      // with kLateWaits at 2, the third failure in a row marks the session broken.
      if (!session.broken && ++session.late_waits > kLateWaits) session.broken = reply.error();
      return std::move(reply).take_error();
    }
    Unanswered request = session.unanswered.front();
    session.unanswered.pop_front();
    session.late_waits = 0;
    // Replies to other commands are read only to keep in step and are discarded; an error reply to
    // a log request is dropped as well.
    if (!is_log(request.command)) continue;
    if (auto payload = payload_of(session, std::move(*reply)))
      session.late_logs.push_back({request.command, std::move(*payload), request.keep, session.clock_set});
  }
  return {};
}

}  // namespace

Result<Reply> c3_exchange(C3Session& session, std::uint8_t command, std::span<const std::uint8_t> data) {
  // Once out of step, nothing more can be said of the replies to come.
  if (!session.broken) TRY_VOID(catch_up(session));
  // The header is attached only in session mode, with the current sequence.
  std::optional<SessionHeader> header;
  if (session.session_mode == 1) header = SessionHeader{session.session_id, session.sequence};
  // After a failed write it is unknown what reached the panel, so the session is marked broken.
  if (auto written = session.link->write_all(request_frame(command, header, data)); !written) {
    session.broken = written.error();
    return std::move(written).take_error();
  }
  // The sequence advances only once the request has been fully written.
  ++session.sequence;
  auto reply = read_one(session);
  // A read that failed without breaking the session is queued as unanswered, so the next exchange
  // reads this reply before its own.
  if (!reply && !session.broken) session.unanswered.push_back({command, true});
  return reply;
}

Result<Bytes> c3_request(C3Session& session, std::uint8_t command, std::span<const std::uint8_t> data) {
  TRY(reply, c3_exchange(session, command, data));
  return payload_of(session, std::move(reply));
}

Result<std::unique_ptr<C3Session>> c3_connect(const PanelConfig& config, const OpenContext& context) {
  TRY(address, resolve_panel(config.host, config.port));
  auto password = bytes_of(trim(config.password));

  Dialed first = dial(address, context.timing.io_timeout);
  if (!first.ok()) return first_dial_error(config, first);
  auto session = new_session(std::move(first.link), 1, kOpeningHeader);
  auto reply = c3_exchange(*session, command::kConnectSession, password);
  bool with_session = false;
  // A wrong password in session mode ends the opening at once, with no session-less fallback.
  if (reply && reply->code == kErrorReply && refusal_code(reply->payload) == kBadPassword) return err(kPasswordText);
  // The identifier is read little-endian from the raw reply: bytes 0x34 0x12 give 0x1234.
  if (reply && reply->code != kErrorReply && reply->payload.size() >= 2) {
    session->session_id = static_cast<std::uint16_t>(reply->payload[0] | (reply->payload[1] << 8));
    with_session = true;
  }

  // Any other outcome, such as a time-out, another refusal or a payload shorter than 2 bytes,
  // leads to the fallback.
  if (!with_session) {
    // A panel without sessions: connect again and say who we are without one.
    session->link->shutdown();
    session.reset();
    Dialed again = dial(address, context.timing.io_timeout);
    if (!again.ok())
      return err(again.failure == Dialed::Failure::setup ? again.reason : panel_name(config) + ": " + again.reason);
    session = new_session(std::move(again.link), 0, 0);
    TRY(accepted, c3_exchange(*session, command::kConnect, password));
    if (accepted.code == kErrorReply) {
      std::uint8_t code = refusal_code(accepted.payload);
      if (code == kBadPassword) return err(kPasswordText);
      return err("the panel refused to connect (" + std::to_string(code) + ")");
    }
  }

  // clock_instant first records the opening; c3_set_clock overwrites it when it succeeds.
  session->clock_instant = context.clock.monotonic();
  // A failed serial read leaves serial empty without failing the opening.
  if (auto parameters = c3_request(*session, command::kGetParameters, bytes_of("~SerialNumber")))
    session->serial = serial_of(*parameters);
  // The clock result is ignored, so clock_set stays false on failure; without an offset the clock
  // is left for later.
  if (context.utc_offset) (void)c3_set_clock(*session, *context.utc_offset, context.clock);
  else session->clock_waits_offset = true;
  return session;
}

Result<void> c3_set_clock(C3Session& session, std::int32_t utc_offset, Clock& clock) {
  // Local seconds are the PC's seconds plus the offset in minutes times 60; an offset of 120 adds
  // 7200.
  auto value = pack_time(clock.unix_seconds() + std::int64_t{utc_offset} * 60);
  if (!value) return err("the PC's clock is wrong");
  std::string data = "DateTime=" + std::to_string(*value);
  TRY_VOID(c3_request(session, command::kSetParameters, bytes_of(data)));
  session.clock_instant = clock.monotonic();
  session.clock_set = true;
  return {};
}

Result<void> c3_control_output(C3Session& session, std::uint8_t door, std::uint8_t seconds) {
  // The duration byte is 1 for 0 or 1 seconds and unchanged from 2 upward.
  const std::uint8_t data[] = {1, door, 1, seconds < 2 ? std::uint8_t{1} : seconds, 0};
  TRY_VOID(c3_request(session, command::kControl, data));
  return {};
}

void c3_close(std::unique_ptr<C3Session> session, milliseconds timeout) {
  if (!session) return;
  // The disconnect's answer is awaited for at most timeout, its result ignored, and the link shut
  // down either way.
  session->link->set_read_timeout(timeout);
  (void)c3_request(*session, command::kDisconnect);
  session->link->shutdown();
}

}  // namespace tarvo::c3
