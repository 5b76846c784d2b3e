/*
 * Compares two paths lexically, walking both component by component in step.
 */
#include "util/path_components.h"

namespace qb {

bool same_path_components(const std::filesystem::path& left, const std::filesystem::path& right)
{
    // A trailing slash yields an empty last component, so this runs before the first comparison
    // and after every step.
    auto skip_empty = [](std::filesystem::path::const_iterator it, std::filesystem::path::const_iterator end) {
        while (it != end && it->empty())
            ++it;
        return it;
    };
    auto l = skip_empty(left.begin(), left.end());
    auto r = skip_empty(right.begin(), right.end());
    while (l != left.end() && r != right.end()) {
        if (*l != *r)
            return false;
        l = skip_empty(++l, left.end());
        r = skip_empty(++r, right.end());
    }
    // Both must be used up, or "/a" would equal "/a/b".
    return l == left.end() && r == right.end();
}

} // namespace qb
