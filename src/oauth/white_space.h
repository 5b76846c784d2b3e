#pragma once

#include <string_view>
#include <vector>

namespace qb::oauth {

// The text without leading and trailing Unicode white space (the White_Space
// property). The view points into `text`.
std::string_view trim_white_space(std::string_view text);

// The words of `text` between runs of Unicode white space; views into `text`.
std::vector<std::string_view> split_white_space(std::string_view text);

} // namespace qb::oauth
