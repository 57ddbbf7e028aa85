// Text helpers of the VISA layer.
#pragma once

#include <cctype>
#include <string_view>
#include <vector>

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

// The parts of a resource name between its "::" separators ("GPIB0::22::INSTR" gives three).
inline std::vector<std::string_view> splitResourceName(std::string_view resource) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = resource.find("::", start);
        parts.push_back(
            resource.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (sep == std::string_view::npos)
            break;
        start = sep + 2;
    }
    return parts;
}

} // namespace visa
