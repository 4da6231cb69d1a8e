#pragma once
#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace kavri {

// Why something outside the program could not be opened, in the system's own words and naming
// what was to be opened: "cannot open /dev/ttyUSB0: Permission denied".
struct OpenFailure {
  std::string reason;
};

// What an opener answers: the thing it opened, or the reason it could not. An OpenFailure
// converts to any Opened, so a caller can pass a failure on with its own words in front.
template <typename T>
class [[nodiscard]] Opened {
 public:
  // The constraint leaves copies and moves of an Opened to its own constructors.
  template <typename U>
  requires(std::convertible_to<U, T> && !std::same_as<std::remove_cvref_t<U>, Opened>)
      // NOLINTNEXTLINE(bugprone-forwarding-reference-overload)
      Opened(U&& value)
      : value_(std::forward<U>(value)) {}
  Opened(OpenFailure failure) : reason_(std::move(failure.reason)) {}

  explicit operator bool() const { return value_.has_value(); }
  // The thing opened; only when opened.
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  // The reason; only when not opened.
  const std::string& reason() const { return reason_; }

 private:
  std::optional<T> value_;
  std::string reason_;
};

// An opening that hands back nothing but whether it succeeded.
template <>
class [[nodiscard]] Opened<void> {
 public:
  Opened() = default;
  Opened(OpenFailure failure) : ok_(false), reason_(std::move(failure.reason)) {}

  explicit operator bool() const { return ok_; }
  const std::string& reason() const { return reason_; }

 private:
  bool ok_ = true;
  std::string reason_;
};

}  // namespace kavri
