// Result<T>: either a value or an error text. Errors travel upward unchanged as
// values; only the program boundaries turn them into output.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vonta {

struct Error {
    std::string text;
    // For a boundary that reports more than the text (the inspect tool shows
    // ONNX Runtime's status code); 0 when the error has none.
    int code = 0;
};

inline Error fail(std::string text, int code = 0) { return Error{std::move(text), code}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(state_).text; }
    int error_code() const { return std::get<1>(state_).code; }
    // Hands the error on to a caller whose Result holds another type.
    Error take_error() { return std::move(std::get<1>(state_)); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Empty text and code 0 on success.
    const std::string& error() const { return error_.text; }
    int error_code() const { return error_.code; }
    Error take_error() { return std::move(error_); }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace vonta
