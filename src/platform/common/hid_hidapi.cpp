#include "platform/common/hid_hidapi.h"

#include <hidapi.h>

#include "util/utf8.h"

namespace tarvo::platform {
namespace {

// UTF-8 of a wide text: UTF-32 on Linux, UTF-16 on Windows (a surrogate
// without its partner becomes U+FFFD).
std::string utf8(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) {
    char32_t c = static_cast<char32_t>(*text);
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
        ++text;
      }
    }
    append_utf8(out, c);
  }
  return out;
}

// "hidapi error: {reason}" with the library's last error for `device` (or
// for the library itself when null).
Error hid_failure(hid_device* device) {
  const wchar_t* reason = hid_error(device);
  if (!reason || !*reason) return err("hidapi error: (could not get error message)");
  return err("hidapi error: " + utf8(reason));
}

class HidapiDevice : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* device) : device_(device) {}
  ~HidapiDevice() override { hid_close(device_); }

  Result<void> send_feature_report(std::span<const std::uint8_t> report) override {
    if (hid_send_feature_report(device_, report.data(), report.size()) < 0) return hid_failure(device_);
    return {};
  }

  Result<std::size_t> get_feature_report(std::span<std::uint8_t> report) override {
    int read = hid_get_feature_report(device_, report.data(), report.size());
    if (read < 0) return hid_failure(device_);
    return static_cast<std::size_t>(read);
  }

 private:
  hid_device* device_;
};

}  // namespace

HidapiHid& HidapiHid::instance() {
  static HidapiHid* hid = new HidapiHid();  // never destroyed: in use until exit
  return *hid;
}

Hid& system_hid() { return HidapiHid::instance(); }

Result<void> HidapiHid::start() {
  if (started_) return {};
  if (hid_init() != 0) return err("Failed to initialize hidapi");
  started_ = true;
  return {};
}

Result<std::vector<HidDeviceInfo>> HidapiHid::enumerate() {
  std::lock_guard lock(mutex_);
  TRY_VOID(start());
  std::vector<HidDeviceInfo> out;
  // A null list is both "none" and a failed enumeration; both read as none.
  hid_device_info* list = hid_enumerate(0, 0);
  for (hid_device_info* d = list; d; d = d->next)
    out.push_back({d->path ? d->path : "", d->vendor_id, d->product_id, utf8(d->product_string)});
  hid_free_enumeration(list);
  return out;
}

Result<std::unique_ptr<HidDevice>> HidapiHid::open(const std::string& path) {
  std::lock_guard lock(mutex_);
  TRY_VOID(start());
  hid_device* device = hid_open_path(path.c_str());
  if (!device) return hid_failure(nullptr);
  return std::unique_ptr<HidDevice>(std::make_unique<HidapiDevice>(device));
}

}  // namespace tarvo::platform
