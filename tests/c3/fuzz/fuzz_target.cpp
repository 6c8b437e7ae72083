// Fuzz target of everything that reads what a panel sends: the reply
// reader (over a link that yields the input), the parameter items, and the
// fixed and text log records with the events made of them.
#include <cstddef>
#include <cstdint>

#include "c3/frame.h"
#include "c3/memory_link.h"
#include "c3/records.h"
#include "util/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo::c3;
  std::span<const std::uint8_t> input(data, size);

  testing::MemoryLink link(Bytes(input.begin(), input.end()));
  while (link.unread() > 0) {
    auto reply = read_reply(link);
    if (!reply) break;
    (void)refusal_code(reply->payload);
  }

  (void)serial_of(input);
  (void)parse_whole(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& records : {fixed_records(input), text_records(input)})
    for (const auto& r : records)
      for (std::int32_t offset : {-840, 0, 840}) (void)tarvo::dump_json(event_json(r, instant_ms(r.time, offset)));
  if (size >= 4) (void)unpack_time(data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t{data[3]} << 24));
  return 0;
}
