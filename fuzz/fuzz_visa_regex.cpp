// libFuzzer target: the VISA regular-expression compiler and matcher. The first byte gives the
// length of the expression; the rest of the input is the text matched against it. Short
// expressions over a small alphabet are also checked against std::regex (ECMAScript, icase),
// translated: '?' is any character, [!...] a negated set.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "visa/visa_regex.h"

namespace {

bool smallAlphabet(std::string_view s, std::string_view allowed) {
    for (char c : s)
        if (allowed.find(c) == std::string_view::npos)
            return false;
    return true;
}

// The expression in ECMAScript syntax, or "" when a construct has no plain translation.
std::string translate(std::string_view visa) {
    std::string out;
    bool inSet = false;
    for (std::size_t i = 0; i < visa.size(); ++i) {
        const char c = visa[i];
        if (inSet) {
            if (c == ']')
                inSet = false;
            out += c;
            continue;
        }
        if (c == '[') {
            inSet = true;
            out += '[';
            if (i + 1 < visa.size() && (visa[i + 1] == '!' || visa[i + 1] == '^')) {
                out += '^';
                ++i;
            }
        } else if (c == '?') {
            out += "[\\s\\S]";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t patternLength = data[0] < size - 1 ? data[0] : size - 1;
    const std::string_view pattern(reinterpret_cast<const char*>(data + 1), patternLength);
    std::string_view text(reinterpret_cast<const char*>(data + 1 + patternLength), size - 1 - patternLength);
    const auto compiled = visa::ResourcePattern::compile(pattern);
    if (!compiled)
        return 0;
    const bool ours = compiled->matches(text);

    // A pattern of plain letters and digits matches itself.
    bool plain = !pattern.empty();
    for (char c : pattern)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    if (plain && !compiled->matches(pattern))
        __builtin_trap();

    // std::regex backtracks: keep the reference to short texts and few repetitions.
    // Stacked repetitions ("?*+*") make it exponential, so those are not compared.
    std::size_t repeats = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool repeat = pattern[i] == '*' || pattern[i] == '+';
        repeats += repeat;
        if (repeat && i > 0 && (pattern[i - 1] == '*' || pattern[i - 1] == '+' || pattern[i - 1] == ')'))
            repeats += 10;
    }
    if (pattern.size() <= 12 && text.size() <= 10 && repeats <= 3 &&
        smallAlphabet(pattern, "abc012?*+|()[]!-") && smallAlphabet(text, "abcABC012:")) {
        std::regex reference;
        try {
            reference = std::regex(translate(pattern), std::regex::ECMAScript | std::regex::icase);
        } catch (const std::regex_error&) {
            return 0; // constructs ECMAScript refuses ("a**", empty sets) are not compared
        }
        if (std::regex_match(std::string(text), reference) != ours)
            __builtin_trap();
    }
    return 0;
}
