/*
 * Delivers one answer to the sink and gives the sink up, so an empty sink marks a responder that
 * has answered or was moved from. The resolve and reject methods all pass through answer();
 * destroying or overwriting a live responder sends the rejection instead.
 */
#include "framework/responder.h"

namespace qb::framework {

namespace {
constexpr const char* dropped_answer = "internal error: the command ended without an answer";
}

Responder& Responder::operator=(Responder&& other) noexcept
{
    if (this != &other) {
        if (m_sink)
            m_sink(Answer::rejected(dropped_answer));
        // A moved-from std::function need not be empty, hence the explicit exchange.
        m_sink = std::exchange(other.m_sink, nullptr);
    }
    return *this;
}

Responder::~Responder()
{
    if (m_sink)
        m_sink(Answer::rejected(dropped_answer));
}

void Responder::answer(Answer answer) &&
{
    // Emptied before the call, so the destructor finds nothing left to reject.
    auto sink = std::exchange(m_sink, nullptr);
    if (sink)
        sink(std::move(answer));
}

void Responder::resolve(Json value) &&
{
    std::move(*this).answer(Answer::resolved(std::move(value)));
}

void Responder::resolve_bytes(Bytes bytes) &&
{
    std::move(*this).answer(Answer::resolved_bytes(std::move(bytes)));
}

void Responder::reject(Json reason) &&
{
    std::move(*this).answer(Answer::rejected(std::move(reason)));
}

} // namespace qb::framework
