#pragma once

#include <string_view>
#include <vector>

namespace qb::oauth {

// The words of `text` between runs of Unicode white space; views into `text`.
std::vector<std::string_view> split_white_space(std::string_view text);

} // namespace qb::oauth
