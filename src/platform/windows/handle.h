// A Windows handle owned by one object, closed when it is dropped.
#pragma once

#include <windows.h>

#include <utility>

namespace tarvo::platform::win {

// Move-only owner of one HANDLE. INVALID_HANDLE_VALUE is stored as nullptr, so emptiness is a
// single test in operator bool and reset.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  OwnedHandle(OwnedHandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  // The old handle is closed before the other's is taken. The self check keeps a self-move from
  // closing the handle it would keep.
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }
  HANDLE get() const { return h_; }
  // The caller now owns the handle and must close it.
  HANDLE release() { return std::exchange(h_, nullptr); }
  explicit operator bool() const { return h_ != nullptr; }
  void reset() {
    if (h_) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace tarvo::platform::win
