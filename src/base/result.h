// The one way a step says it failed: a value, or a Failure holding the text the user (or the
// page's promise) sees. It lives below every layer, platform included, because the OS wrappers
// report their failures in the same shape as the areas that call them; it is header-only and
// includes nothing of the project, so no arrow can run back up from here.
//
// A step that must say more than the text (the cause for the log, what was wrong with a key file)
// fails with a type derived from Failure: still one shape, the extra members ride along.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zolt {

struct Failure {
  std::string text;
};

template <class T, class E = Failure>
class Result {
  static_assert(std::is_base_of_v<Failure, E>, "a Result fails with a Failure");
  static_assert(!std::is_base_of_v<Failure, T>, "a Failure is no value");

 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E failure) : v_(std::in_place_index<1>, std::move(failure)) {}
  // Anything the value can be made from (a text for a json, a braced record, ...).
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_base_of_v<Failure, std::decay_t<U>> &&
             !std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, Result>)
  Result(U &&value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool ok() const { return v_.index() == 0; }

  T &value() & { return checked(); }
  const T &value() const & { return const_cast<Result *>(this)->checked(); }
  T &&value() && { return std::move(checked()); }
  T *operator->() { return &checked(); }
  const T *operator->() const { return &const_cast<Result *>(this)->checked(); }
  T &operator*() & { return checked(); }
  const T &operator*() const & { return const_cast<Result *>(this)->checked(); }

  const E &failure() const {
    assert(!ok());
    return std::get<1>(v_);
  }
  const std::string &error() const { return failure().text; }

 private:
  T &checked() {
    assert(ok());
    return std::get<0>(v_);
  }
  std::variant<T, E> v_;
};

// A step without a value: it either succeeded or failed with a Failure. Dropping one unread is
// always a mistake, so the compiler says so.
template <class E>
class [[nodiscard]] Result<void, E> {
  static_assert(std::is_base_of_v<Failure, E>, "a Result fails with a Failure");

 public:
  Result() = default;
  Result(E failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_.has_value(); }
  const E &failure() const {
    assert(!ok());
    return *failure_;
  }
  const std::string &error() const { return failure().text; }

 private:
  std::optional<E> failure_;
};

using Status = Result<void>;

}  // namespace zolt
