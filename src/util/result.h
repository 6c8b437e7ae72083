// Result<T>: a value or an error text. Library code returns these instead of
// throwing; the error text is what crosses the command bridge unchanged.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tarvo {

struct Error {
  std::string text;
};

inline Error err(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : error_(std::move(e.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }
  Error take_error() && { return Error{std::move(error_)}; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace tarvo

// Unwraps a Result into `name`, or returns its error from the enclosing
// function (which must return a Result of any type).
#define TARVO_CONCAT_(a, b) a##b
#define TARVO_CONCAT(a, b) TARVO_CONCAT_(a, b)
#define TARVO_TRY_IMPL_(tmp, name, expr)             \
  auto tmp = (expr);                                 \
  if (!tmp.ok()) return std::move(tmp).take_error(); \
  auto name = std::move(tmp).value()
#define TRY(name, expr) TARVO_TRY_IMPL_(TARVO_CONCAT(try_tmp_, __LINE__), name, expr)
#define TRY_VOID(expr)                                                     \
  do {                                                                     \
    auto try_void_tmp_ = (expr);                                           \
    if (!try_void_tmp_.ok()) return std::move(try_void_tmp_).take_error(); \
  } while (0)
