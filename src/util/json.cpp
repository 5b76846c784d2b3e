#include "util/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

namespace qb {

std::string to_json_text(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_json_text_pretty(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Result<Json> parse_json(std::string_view text)
{
    try {
        return Json::parse(text, depth_limited());
    } catch (const Json::exception& error) {
        return Error(error.what());
    }
}

namespace {

// Hands the text to the parser and notes how far the parser has read: its
// events carry no position, but each comes as soon as the parser has read
// what it reports.
class ReadingPoint {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    ReadingPoint(std::string_view text, std::size_t offset, std::size_t& bytes_read)
        : m_text(text.data())
        , m_offset(offset)
        , m_bytes_read(&bytes_read)
    {
    }

    reference operator*() const { return m_text[m_offset]; }
    ReadingPoint& operator++()
    {
        *m_bytes_read = ++m_offset;
        return *this;
    }
    bool operator==(const ReadingPoint& other) const { return m_offset == other.m_offset; }

private:
    const char* m_text;
    std::size_t m_offset;
    std::size_t* m_bytes_read;
};

struct StrictParse {
    Json value;
    // The first key an object repeats, and one past its last byte; the empty
    // key can be repeated too.
    std::optional<std::string> duplicate_key;
    std::size_t duplicate_key_end = 0;
};

// Parses `text`, noting the first repeated key. With `value_ends`, also
// notes one past each value's last byte, in document order.
Result<StrictParse> parse_strict(std::string_view text, std::vector<std::size_t>* value_ends)
{
    StrictParse parse;
    std::size_t bytes_read = 0;
    std::vector<std::set<std::string>> keys_per_object;
    std::vector<std::size_t> open_containers; // their places in value_ends
    auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            if (event == Json::parse_event_t::object_start)
                keys_per_object.emplace_back();
            if (value_ends) {
                open_containers.push_back(value_ends->size());
                value_ends->push_back(0);
            }
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (event == Json::parse_event_t::object_end)
                keys_per_object.pop_back();
            if (value_ends) {
                (*value_ends)[open_containers.back()] = bytes_read;
                open_containers.pop_back();
            }
            break;
        case Json::parse_event_t::key:
            if (!keys_per_object.back().insert(parsed.get<std::string>()).second && !parse.duplicate_key) {
                parse.duplicate_key = parsed.get<std::string>();
                parse.duplicate_key_end = bytes_read;
            }
            break;
        case Json::parse_event_t::value:
            // The parser knows a number has ended only once it has read the
            // byte after it, when there is one; a number ends in a digit.
            if (value_ends) {
                bool read_past = parsed.is_number() && (text[bytes_read - 1] < '0' || text[bytes_read - 1] > '9');
                value_ends->push_back(read_past ? bytes_read - 1 : bytes_read);
            }
            break;
        }
        return true;
    };
    try {
        parse.value = Json::parse(
            ReadingPoint(text, 0, bytes_read), ReadingPoint(text, text.size(), bytes_read), depth_limited(callback));
        return parse;
    } catch (const Json::exception& error) {
        return Error(error.what());
    }
}

std::vector<std::size_t> line_feeds_of(std::string_view text)
{
    std::vector<std::size_t> line_feeds;
    for (auto at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        line_feeds.push_back(at);
    return line_feeds;
}

// " at line L, column C" for the byte before `end`.
std::string position_text(const std::vector<std::size_t>& line_feeds, std::size_t end)
{
    auto next_line_feed = std::lower_bound(line_feeds.begin(), line_feeds.end(), end);
    std::size_t line_start = next_line_feed == line_feeds.begin() ? 0 : *std::prev(next_line_feed) + 1;
    return fmt::format(" at line {}, column {}", next_line_feed - line_feeds.begin() + 1, end - line_start);
}

Error duplicate_key_error(const StrictParse& parse)
{
    return Error("duplicate field `" + *parse.duplicate_key + "`");
}

} // namespace

Result<Json> parse_json_strict(std::string_view text)
{
    auto parse = QB_TRY(parse_strict(text, nullptr));
    if (parse.duplicate_key)
        return duplicate_key_error(parse);
    return std::move(parse.value);
}

Result<PositionedJson> parse_json_strict_positioned(std::string_view text)
{
    PositionedJson document;
    auto parse = QB_TRY(parse_strict(text, &document.m_value_ends));
    document.m_line_feeds = line_feeds_of(text);
    if (parse.duplicate_key) {
        auto error = duplicate_key_error(parse);
        error.message += position_text(document.m_line_feeds, parse.duplicate_key_end);
        return error;
    }
    document.m_value = std::move(parse.value);
    return document;
}

Error PositionedJson::at(const Json& part, Error error) const
{
    // The values in document order, as the parser reported them; without
    // recursion, since a document may nest deeper than the stack allows.
    std::vector<const Json*> pending { &m_value };
    for (std::size_t index = 0; !pending.empty(); ++index) {
        const Json* value = pending.back();
        pending.pop_back();
        if (value == &part) {
            error.message += position_text(m_line_feeds, m_value_ends[index]);
            return error;
        }
        // An object iterates over its members' values.
        if (value->is_structured()) {
            for (auto inner = value->rbegin(); inner != value->rend(); ++inner)
                pending.push_back(&*inner);
        }
    }
    return error;
}

} // namespace qb
