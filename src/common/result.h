#ifndef DROV_COMMON_RESULT_H_
#define DROV_COMMON_RESULT_H_

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace drov::common {

/// Raised when a caller breaks an invariant, such as reading the value of a
/// failed result. Never caught as a normal outcome.
class InvalidOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

/// The empty value of results that carry no data.
struct Unit {
  friend bool operator==(const Unit&, const Unit&) { return true; }
};

/// A stable machine-readable code and a human-readable message. Equality is
/// ordinal and case-sensitive on both members.
struct Error {
  std::string code;
  std::string message;

  Error() = default;
  Error(std::string code_in, std::string message_in)
      : code(std::move(code_in)), message(std::move(message_in)) {}

  friend bool operator==(const Error&, const Error&) = default;
};

/// The outcome of an operation that can fail for outside reasons: either a
/// value (made by Ok) or an error (made by Fail). Callers test IsOk() before
/// reading Value() or Error(); reading the member that does not apply throws
/// InvalidOperationError.
template <typename T, typename E = drov::common::Error>
class Result {
 public:
  static Result Ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result Fail(E error) { return Result(std::in_place_index<1>, std::move(error)); }

  bool IsOk() const { return state_.index() == 0; }

  const T& Value() const& {
    if (!IsOk()) throw InvalidOperationError("Result is not Ok.");
    return std::get<0>(state_);
  }
  T&& Value() && {
    if (!IsOk()) throw InvalidOperationError("Result is not Ok.");
    return std::get<0>(std::move(state_));
  }

  const E& Error() const {
    if (IsOk()) throw InvalidOperationError("Result is not Fail.");
    return std::get<1>(state_);
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  template <std::size_t I, typename V>
  Result(std::in_place_index_t<I> index, V&& v) : state_(index, std::forward<V>(v)) {}

  std::variant<T, E> state_;
};

}  // namespace drov::common

#endif  // DROV_COMMON_RESULT_H_
