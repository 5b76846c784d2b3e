#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qb {

// What a failure spoils, set where the fault is found, so that a caller
// that goes on past it decides by this and never by the text: skip the
// message, skip the folder, open a new connection, or stop the job.
enum class ErrorScope { message, folder, connection, job };

// A fault a caller handles in its own way, set where the fault is found, so
// that the caller decides by it and never by the text.
enum class ErrorCause {
    unspecified,
    // The volume is full, or has less free space than the work needs.
    storage_full,
    // The server could not deliver message structures (BODYSTRUCTURE): it
    // broke the connection or sent an answer that cannot be read.
    structure_unavailable,
};

// One failure as the user or the page will read it: a single text. An I/O
// failure also keeps its errno, so callers can tell a full disk from other
// write failures without reading the text.
struct Error {
    std::string message;
    int sys_errno = 0;
    ErrorScope scope = ErrorScope::job;
    ErrorCause cause = ErrorCause::unspecified;

    Error() = default;
    Error(std::string text, int error_number = 0)
        : message(std::move(text))
        , sys_errno(error_number)
    {
    }
    Error(std::string text, ErrorScope error_scope)
        : message(std::move(text))
        , scope(error_scope)
    {
    }
    Error(std::string text, ErrorCause error_cause)
        : message(std::move(text))
        , cause(error_cause)
    {
    }
    Error(const char* text)
        : message(text)
    {
    }

    // "context: message", keeping the errno, the scope and the cause.
    [[nodiscard]] Error with_context(std::string_view context) const
    {
        Error widened = *this;
        widened.message = std::string(context) + ": " + message;
        return widened;
    }
};

// Error from the current errno, as "context: strerror".
Error errno_error(std::string_view context, int error_number);

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    Result(E error)
        : m_storage(std::in_place_index<1>, std::move(error))
    {
    }
    template <class U>
    requires(
        std::is_constructible_v<T,
            U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, E> && !std::is_constructible_v<E, U&&>)
        Result(U&& value)
        : m_storage(std::in_place_index<0>, T(std::forward<U>(value)))
    {
    }
    // A result of a narrower value type widens to this one (Result<Json> to
    // Result<std::variant<Json, Bytes>>, say).
    template <class U>
    requires(!std::is_same_v<U, T> && std::is_constructible_v<T, U&&>) Result(Result<U, E>&& other)
        : m_storage(other.ok() ? std::variant<T, E>(std::in_place_index<0>, T(other.release_value()))
                               : std::variant<T, E>(std::in_place_index<1>, other.release_error()))
    {
    }

    [[nodiscard]] bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_storage); }
    const T& value() const& { return std::get<0>(m_storage); }
    T&& value() && { return std::get<0>(std::move(m_storage)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const& { return std::get<1>(m_storage); }
    E&& error() && { return std::get<1>(std::move(m_storage)); }

    T value_or(T fallback) && { return ok() ? std::move(value()) : std::move(fallback); }

    // Used by QB_TRY.
    T release_value() { return std::get<0>(std::move(m_storage)); }
    E release_error() { return std::get<1>(std::move(m_storage)); }

private:
    std::variant<T, E> m_storage;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    [[nodiscard]] bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const E& error() const& { return m_error; }
    E&& error() && { return std::move(m_error); }

    void release_value() { }
    E release_error() { return std::move(m_error); }

private:
    E m_error {};
    bool m_failed = false;
};

// Convenience: a successful Result<void>.
inline Result<void> ok()
{
    return {};
}

} // namespace qb

// Yields the value of a Result expression, or returns its error from the
// enclosing function (GNU statement expression, as in SerenityOS' TRY).
// Use it in a statement or an assignment of its own, never as one of several
// members of a braced initialiser: a return from inside an initialiser skips
// destroying the members already built, and they leak.
#define QB_TRY(expression)                                                                                             \
    ({                                                                                                                 \
        auto&& _qb_try_result = (expression);                                                                          \
        if (!_qb_try_result.ok())                                                                                      \
            return _qb_try_result.release_error();                                                                     \
        _qb_try_result.release_value();                                                                                \
    })

// Aborts on a broken invariant; never used for outside data.
#define QB_ASSERT(condition)                                                                                           \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::qb::assertion_failed(#condition, __FILE__, __LINE__);                                                    \
    } while (0)
#define QB_UNREACHABLE() ::qb::assertion_failed("unreachable", __FILE__, __LINE__)

namespace qb {
[[noreturn]] void assertion_failed(const char* what, const char* file, int line);
}
