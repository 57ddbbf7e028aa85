#pragma once
// VISA regular expressions, as viFindRsrc takes them (VPP-4.3, "Regular expression and
// resource matching"), matched case-insensitively against a whole resource string:
//   ?         any one character
//   \c        the character c itself
//   [list]    one character of the list; ranges such as 0-9; [!list] or [^list]: one not in it
//   x*  x+    zero or more / one or more of the preceding character or parenthesised expression
//   a|b       either expression (over the whole alternative, not one character)
//   (x)       grouping
// Any other character matches itself. Matching runs a Thompson automaton, so its time grows
// with the lengths of the expression and the text, never exponentially.
#include <bitset>
#include <optional>
#include <string_view>
#include <vector>

namespace visa {

class ResourcePattern {
public:
    // Longest expression accepted; longer ones are refused like malformed ones.
    static constexpr std::size_t kMaxLength = 1024;

    // The compiled expression, or nothing when it is malformed (unbalanced parentheses or
    // brackets, '*' or '+' with nothing before it, a trailing '\', an empty or reversed set).
    static std::optional<ResourcePattern> compile(std::string_view expression);

    // True when the whole text matches.
    bool matches(std::string_view text) const;

private:
    struct State {
        enum Kind : unsigned char { Set, Split, Epsilon, Match };
        Kind kind = Epsilon;
        int out = -1;
        int out1 = -1;
        std::bitset<256> set;
    };
    std::vector<State> m_states;
    int m_start = -1;

    friend class PatternCompiler;
};

} // namespace visa
