#pragma once

#include "framework/types.h"

#include <functional>

namespace qb::framework {

// Answers one command call exactly once. Move-only; the answer methods are
// rvalue-qualified so a responder cannot answer twice. A responder dropped
// unanswered rejects the call, so no page promise waits forever.
class Responder {
public:
    using Sink = std::function<void(Answer)>;

    explicit Responder(Sink sink)
        : m_sink(std::move(sink))
    {
    }
    Responder(Responder&& other) noexcept
        : m_sink(std::exchange(other.m_sink, nullptr))
    {
    }
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(Json value) &&;
    void resolve_bytes(Bytes bytes) &&;
    void reject(Json reason) &&;
    void answer(Answer answer) &&;

private:
    Sink m_sink;
};

} // namespace qb::framework
