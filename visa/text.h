// Text helpers of the VISA layer.
#pragma once

#include <cctype>
#include <string_view>

namespace visa {

// Resource names and their parts compare without regard to case.
inline bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace visa
