/*
 * Compiles a case-insensitive VISA resource expression into a Thompson automaton and runs it over
 * a resource string. PatternCompiler parses the text by recursive descent and appends states to
 * the ResourcePattern it was given. It builds each construct as a fragment: an entry state plus a
 * list of exits still to be connected. run links the final fragment's exits to one Match state and
 * records the start. matches then advances every live state together, one text position per step,
 * so each state is visited at most once per character.
 */
#include "visa/visa_regex.h"

#include <cctype>

namespace visa {

// Recursive-descent parser that builds the automaton fragment by fragment.
class PatternCompiler {
public:
    // The pattern must outlive the compiler, since states are appended to it while parsing; m_pos
    // is never reset, so a second run would start at the end of the text.
    explicit PatternCompiler(std::string_view text, ResourcePattern& pattern)
        : m_text(text), m_pattern(pattern) {}

    bool run() {
        Fragment f;
        // Fails when parsing fails or stops at text it cannot consume, such as an unmatched ')'.
        if (!parseAlternatives(f, 0) || m_pos != m_text.size())
            return false;
        // Match is the last state added, and every exit still open is pointed at it.
        const int match = addState(ResourcePattern::State::Match);
        patch(f.dangling, match);
        m_pattern.m_start = f.start;
        return true;
    }

private:
    using State = ResourcePattern::State;
    // An unfinished exit of a state: (state index, 0 = out, 1 = out1).
    struct Exit {
        int state;
        int which;
    };
    // A partly built piece of automaton: start is its entry state, and dangling holds the exits
    // that the next piece or the Match state must fill.
    struct Fragment {
        int start = -1;
        std::vector<Exit> dangling;
    };
    // Bounds parenthesis nesting, since each group recurses one level deeper; deeper input is
    // refused.
    static constexpr int kMaxDepth = 64;

    int addState(State::Kind kind) {
        State s;
        s.kind = kind;
        m_pattern.m_states.push_back(s);
        // Callers get indices rather than references because push_back may reallocate the vector.
        return static_cast<int>(m_pattern.m_states.size()) - 1;
    }

    void patch(const std::vector<Exit>& exits, int target) {
        for (const Exit& e : exits) {
            State& s = m_pattern.m_states[static_cast<std::size_t>(e.state)];
            (e.which == 0 ? s.out : s.out1) = target;
        }
    }

    // Stands for an empty sequence, such as the right side of "a|" or the inside of "()": one
    // Epsilon state whose out is its only exit.
    Fragment emptyFragment() {
        const int s = addState(State::Epsilon);
        return Fragment{s, {{s, 0}}};
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    bool parseAlternatives(Fragment& out, int depth) {
        if (depth > kMaxDepth)
            return false;
        Fragment first;
        if (!parseSequence(first, depth))
            return false;
        while (!atEnd() && peek() == '|') {
            ++m_pos;
            Fragment next;
            if (!parseSequence(next, depth))
                return false;
            // For "a|b" with Set states 0 and 1, this makes Split 2 with out 0 and out1 1, and
            // both branches' exits stay open; each further alternative puts another Split in
            // front.
            const int split = addState(State::Split);
            m_pattern.m_states[static_cast<std::size_t>(split)].out = first.start;
            m_pattern.m_states[static_cast<std::size_t>(split)].out1 = next.start;
            first.start = split;
            first.dangling.insert(first.dangling.end(), next.dangling.begin(), next.dangling.end());
        }
        out = std::move(first);
        return true;
    }

    bool parseSequence(Fragment& out, int depth) {
        Fragment sequence;
        bool any = false;
        // Stops at '|' or ')' without consuming them; the caller decides whether they are valid
        // there.
        while (!atEnd() && peek() != '|' && peek() != ')') {
            Fragment item;
            if (!parseRepeat(item, depth))
                return false;
            if (!any) {
                sequence = std::move(item);
                any = true;
            } else {
                // Concatenation: every open exit of what came before now leads into the new item.
                patch(sequence.dangling, item.start);
                sequence.dangling = std::move(item.dangling);
            }
        }
        out = any ? std::move(sequence) : emptyFragment();
        return true;
    }

    bool parseRepeat(Fragment& out, int depth) {
        // Only reached with text left, so peek is in range; a '*' or '+' here has nothing before
        // it.
        if (peek() == '*' || peek() == '+')
            return false; // nothing to repeat
        Fragment atom;
        if (!parseAtom(atom, depth))
            return false;
        while (!atEnd() && (peek() == '*' || peek() == '+')) {
            const bool star = peek() == '*';
            ++m_pos;
            // Traced for "a+": Set 0 exits to Split 1, whose out loops back to 0 and whose out1 is
            // the new exit, so one 'a' is required. For "a*" the start moves to Split 1, letting
            // zero copies pass.
            const int split = addState(State::Split);
            m_pattern.m_states[static_cast<std::size_t>(split)].out = atom.start;
            patch(atom.dangling, split);
            if (star)
                atom.start = split;
            atom.dangling = {{split, 1}};
        }
        out = std::move(atom);
        return true;
    }

    // Case is folded while the set is built, so matching tests the byte directly; the argument is
    // unsigned so tolower and toupper get a value in their defined range.
    static void addCharacter(std::bitset<256>& set, unsigned char c) {
        set.set(c);
        set.set(static_cast<unsigned char>(std::tolower(c)));
        set.set(static_cast<unsigned char>(std::toupper(c)));
    }

    Fragment setFragment(const std::bitset<256>& set) {
        const int s = addState(State::Set);
        m_pattern.m_states[static_cast<std::size_t>(s)].set = set;
        return Fragment{s, {{s, 0}}};
    }

    // Called only with at least one character left, which is consumed before dispatch.
    bool parseAtom(Fragment& out, int depth) {
        const char c = peek();
        ++m_pos;
        std::bitset<256> set;
        switch (c) {
        case '(': {
            if (!parseAlternatives(out, depth + 1))
                return false;
            if (atEnd() || peek() != ')')
                return false;
            ++m_pos;
            return true;
        }
        case '?':
            set.set();
            out = setFragment(set);
            return true;
        case '\\':
            if (atEnd())
                return false;
            addCharacter(set, static_cast<unsigned char>(peek()));
            ++m_pos;
            out = setFragment(set);
            return true;
        case '[':
            if (!parseSet(set))
                return false;
            out = setFragment(set);
            return true;
        default:
            addCharacter(set, static_cast<unsigned char>(c));
            out = setFragment(set);
            return true;
        }
    }

    // After '[': the list up to ']'.
    bool parseSet(std::bitset<256>& set) {
        bool negate = false;
        // Negation covers the whole list and runs after case folding, so [!a] rejects both 'a' and
        // 'A'.
        if (!atEnd() && (peek() == '!' || peek() == '^')) {
            negate = true;
            ++m_pos;
        }
        bool any = false;
        for (;;) {
            if (atEnd())
                return false;
            char c = peek();
            ++m_pos;
            // A ']' straight after '[' or '[!' closes an empty list, which is refused below.
            if (c == ']')
                break;
            if (c == '\\') {
                if (atEnd())
                    return false;
                c = peek();
                ++m_pos;
            }
            unsigned char low = static_cast<unsigned char>(c);
            unsigned char high = low;
            // A '-' starts a range only when something other than ']' follows, so in "[a-]" the
            // '-' is a literal member.
            if (m_pos + 1 < m_text.size() && peek() == '-' && m_text[m_pos + 1] != ']') {
                ++m_pos;
                char h = peek();
                ++m_pos;
                if (h == '\\') {
                    if (atEnd())
                        return false;
                    h = peek();
                    ++m_pos;
                }
                high = static_cast<unsigned char>(h);
                if (high < low)
                    return false;
            }
            // The counter is unsigned rather than unsigned char, so a range ending at byte 255
            // still terminates.
            for (unsigned v = low; v <= high; ++v)
                addCharacter(set, static_cast<unsigned char>(v));
            any = true;
        }
        if (!any)
            return false;
        if (negate)
            set.flip();
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    ResourcePattern& m_pattern;
};

std::optional<ResourcePattern> ResourcePattern::compile(std::string_view expression) {
    // Over-long text is refused before any state is built.
    if (expression.size() > kMaxLength)
        return std::nullopt;
    ResourcePattern pattern;
    PatternCompiler compiler(expression, pattern);
    if (!compiler.run())
        return std::nullopt;
    return pattern;
}

bool ResourcePattern::matches(std::string_view text) const {
    if (m_start < 0)
        return false;
    const std::size_t n = m_states.size();
    std::vector<int> current, next, stack;
    // mark holds, per state, the generation (text position) in which it was last added; starting
    // all entries at the maximum value keeps generation 0 distinct.
    std::vector<std::size_t> mark(n, static_cast<std::size_t>(-1));
    current.reserve(n);
    next.reserve(n);

    // Adds the states reachable from s without consuming a character; generation g marks the
    // states already added for this position.
    auto addClosure = [&](std::vector<int>& list, int s, std::size_t g) {
        stack.clear();
        stack.push_back(s);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            if (i < 0 || mark[static_cast<std::size_t>(i)] == g)
                continue;
            mark[static_cast<std::size_t>(i)] = g;
            const State& st = m_states[static_cast<std::size_t>(i)];
            // Only Set and Match states land in the list, while Split and Epsilon are followed
            // through; an empty loop such as "()*" ends when it reaches an already marked state.
            if (st.kind == State::Split) {
                stack.push_back(st.out1);
                stack.push_back(st.out);
            } else if (st.kind == State::Epsilon) {
                stack.push_back(st.out);
            } else {
                list.push_back(i);
            }
        }
    };

    addClosure(current, m_start, 0);
    // Stops early once no state survives, since no later character can revive one.
    for (std::size_t pos = 0; pos < text.size() && !current.empty(); ++pos) {
        next.clear();
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        for (int i : current) {
            const State& st = m_states[static_cast<std::size_t>(i)];
            if (st.kind == State::Set && st.set.test(c))
                addClosure(next, st.out, pos + 1);
        }
        current.swap(next);
    }
    // The whole text must be consumed: Match counts only if it is live after the last character.
    for (int i : current)
        if (m_states[static_cast<std::size_t>(i)].kind == State::Match)
            return true;
    return false;
}

} // namespace visa
