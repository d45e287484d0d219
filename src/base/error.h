#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pembrel {

// An error is one English sentence for the user, optionally wrapping the error that caused
// it. Copies share one identity, so a shared error declared once (for example the store's
// "unavailable" error) can be recognised by identity wherever it travels, even wrapped.
class Error {
 public:
  explicit Error(std::string message);

  // An error whose text is `format` with its single "%w" replaced by the cause's text; the
  // cause stays inspectable through cause() and is().
  static Error wrap(const std::string& format, const Error& cause);

  const std::string& message() const { return detail_->message; }
  // The wrapped cause, or nullptr.
  const Error* cause() const { return detail_->cause.get(); }

  // True when this error or any error in its chain of causes is `target` (by identity).
  bool is(const Error& target) const;

  // Identity: true only for copies of the same error value.
  friend bool operator==(const Error& a, const Error& b) { return a.detail_ == b.detail_; }

 private:
  struct Detail {
    std::string message;
    std::shared_ptr<const Error> cause;
  };
  explicit Error(std::shared_ptr<const Detail> detail) : detail_(std::move(detail)) {}

  std::shared_ptr<const Detail> detail_;
};

// One error whose text holds the texts of `errors`, one per line; a single error is returned
// as it is (keeping its identity). Empty input gives no error.
std::optional<Error> joinErrors(const std::vector<Error>& errors);

// A value or an error. Result<void> carries only the error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace pembrel
