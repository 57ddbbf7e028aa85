// VISA regular expressions: the discovery patterns against a table of resource strings, the
// expression features, malformed expressions, and the cases the fuzzer found.
#include <gtest/gtest.h>

#include <string>

#include "visa/visa_regex.h"

namespace {

// Each bracket or group consumes exactly one unit: the board is one digit, the vendor is one of
// three ids and the product one of five. The two groups are independent, so any vendor pairs with
// any product, and "?*" takes the serial plus any further "::" fields before the final INSTR.
const char* const kUsbPattern =
    "USB[0-9]::(0x2F7A|0x6D24|0xAABB)::(0x0E51|0x0E5A|0X0E5B|0x8120|0xCCDD)::?*INSTR";
// "?*" may span "::22::" or nothing at all, so "GPIB0INSTR" matches, while "GPIB::22::INSTR" fails
// because [0-9] needs exactly one digit right after GPIB.
const char* const kGpibPattern = "GPIB[0-9]?*INSTR";
// The probes pin one vendor and product pair each, so a row's probe1 or probe2 column is true only
// for that exact pair.
const char* const kProbe1 = "USB[0-9]::0x6D24::0x8120::?*INSTR";
const char* const kProbe2 = "USB[0-9]::0xAABB::0xCCDD::?*INSTR";

// Compiles afresh on every call; a pattern that fails to compile records a test failure, so a row
// cannot pass merely by expecting false.
bool match(const char* pattern, const std::string& text) {
    const auto p = visa::ResourcePattern::compile(pattern);
    EXPECT_TRUE(p.has_value()) << pattern;
    return p && p->matches(text);
}

// One resource string with the expected outcome for each of the four patterns, in the order the
// patterns are declared above.
struct Row {
    const char* resource;
    bool usb, gpib, probe1, probe2;
};

// Rows check case-insensitive matching, a whole-string match (a trailing "X" or space fails), a
// single board digit ("USB10" fails because '0' is not "::"), and the empty string, which no
// pattern accepts.
const Row kTable[] = {
    {"USB0::0x2F7A::0x0E51::TA30007::INSTR", true, false, false, false},
    {"USB0::0x2F7A::0x0E5A::TB30014::INSTR", true, false, false, false},
    {"USB0::0x2F7A::0x0E5B::TC30021::INSTR", true, false, false, false}, // pattern has 0X0E5B
    {"USB0::0x6D24::0x8120::TD30028::INSTR", true, false, true, false},
    {"USB0::0xAABB::0xCCDD::LAB7::INSTR", true, false, false, true},
    {"usb0::0x2f7a::0x0e51::ab12::instr", true, false, false, false}, // any case
    {"USB3::0x2F7A::0x0E51::AB12::INSTR", true, false, false, false},
    {"USB0::0x2F7A::0x0E51::AB12::0::INSTR", true, false, false, false}, // interface number
    {"USB0::0x2F7A::0x8120::AB12::INSTR", true, false, false, false},    // ids combine freely
    {"USB0::0x6d24::0x8120::x::instr", true, false, true, false},
    {"USB0::0x2F7A::0x0E51::INSTR", true, false, false, false},         // ?* may be empty
    {"USB10::0x2F7A::0x0E51::AB12::INSTR", false, false, false, false}, // two-digit board
    {"USB0::0x2F7B::0x0E51::AB12::INSTR", false, false, false, false},  // other vendor
    {"USB0::0x2F7A::0x0E52::AB12::INSTR", false, false, false, false},  // other product
    {"USB0::0x2F7A::0x0E51::AB12::INSTRX", false, false, false, false}, // whole string only
    {"XUSB0::0x2F7A::0x0E51::AB12::INSTR", false, false, false, false},
    {"USB0::0x2F7A::0x0E51::AB12::RAW", false, false, false, false},
    {"USB0::0x0957::0x0607::MY123::INSTR", false, false, false, false}, // another maker
    {"GPIB0::22::INSTR", false, true, false, false},
    {"GPIB1::5::INSTR", false, true, false, false},
    {"gpib0::22::instr", false, true, false, false},
    {"GPIB0::22::0::INSTR", false, true, false, false},
    {"GPIB::22::INSTR", false, false, false, false},
    {"GPIB0INSTR", false, true, false, false},
    {"GPIB0::INTFC", false, false, false, false},
    {"GPIB0::22::INSTR ", false, false, false, false},
    {"ASRL1::INSTR", false, false, false, false},
    {"TCPIP0::192.168.0.5::INSTR", false, false, false, false},
    {"", false, false, false, false},
};

} // namespace

// The resource is streamed into every failure, so a mismatch names its row.
TEST(VisaPatterns, DiscoveryPatternsAgainstResourceTable) {
    for (const Row& row : kTable) {
        EXPECT_EQ(match(kUsbPattern, row.resource), row.usb) << row.resource;
        EXPECT_EQ(match(kGpibPattern, row.resource), row.gpib) << row.resource;
        EXPECT_EQ(match(kProbe1, row.resource), row.probe1) << row.resource;
        EXPECT_EQ(match(kProbe2, row.resource), row.probe2) << row.resource;
    }
}

// '?' is exactly one character, '*' and '+' repeat the item before them, "[!" and "[^" both negate
// a set, and '|' splits the whole expression rather than neighbouring characters.
TEST(VisaPatterns, Features) {
    EXPECT_TRUE(match("?", "a"));
    EXPECT_FALSE(match("?", ""));
    EXPECT_FALSE(match("?", "ab"));
    EXPECT_TRUE(match("?*", "anything at all"));
    EXPECT_TRUE(match("?*", "")); // zero or more of any character
    EXPECT_TRUE(match("a*", ""));
    EXPECT_TRUE(match("a*", "aaaa"));
    EXPECT_FALSE(match("a+", ""));
    EXPECT_TRUE(match("a+b", "aaab"));
    EXPECT_TRUE(match("[0-9]", "7"));
    EXPECT_FALSE(match("[0-9]", "x"));
    EXPECT_TRUE(match("[!0-9]", "x"));
    EXPECT_FALSE(match("[!0-9]", "7"));
    EXPECT_TRUE(match("[^a]", "b"));
    EXPECT_FALSE(match("[^a]", "A")); // case-insensitive sets too
    EXPECT_TRUE(match("[a-c]x", "BX"));
    EXPECT_TRUE(match("(ab|cd)+", "abcdab"));
    EXPECT_FALSE(match("(ab|cd)+", "abc"));
    EXPECT_TRUE(match("VXI|GPIB", "GPIB")); // | takes whole alternatives
    EXPECT_FALSE(match("VXI|GPIB", "VXIPIB"));
    EXPECT_TRUE(match("\\*", "*"));
    EXPECT_FALSE(match("\\*", "a"));
    EXPECT_TRUE(match("a()b", "ab"));
    EXPECT_TRUE(match("(a|)b", "b"));
    // A leading '-' in a set is literal, and a ']' outside any set is an ordinary character.
    EXPECT_TRUE(match("[-a]", "-"));
    EXPECT_TRUE(match("]", "]"));
    // Stacked repetition after an atom is accepted, while a '*' with nothing before it is refused
    // in the next test.
    EXPECT_TRUE(match("a**", "aaa"));
}

TEST(VisaPatterns, MalformedExpressionsAreRefused) {
    for (const char* bad :
         {"(", ")", "a(", "a)", "*", "+a", "(*)", "(|*)", "[", "[]", "[!]", "[z-a]", "a\\", "[a\\"})
        EXPECT_FALSE(visa::ResourcePattern::compile(bad).has_value()) << bad;
    // Length is limited as well: a 2000-character expression of plain letters is refused.
    EXPECT_FALSE(visa::ResourcePattern::compile(std::string(2000, 'a')).has_value());
}

// The nesting limit lies between 30 and 500 levels.
TEST(VisaPatterns, NestingIsBounded) {
    // Deep nesting is refused instead of overflowing the stack.
    EXPECT_FALSE(visa::ResourcePattern::compile(std::string(500, '(') + std::string(500, ')')).has_value());
    EXPECT_TRUE(
        visa::ResourcePattern::compile(std::string(30, '(') + "a" + std::string(30, ')')).has_value());
}

TEST(VisaPatterns, PathologicalExpressionsStayFast) {
    // A backtracking matcher takes exponential time here; the automaton does not.
    const std::string pattern = "(a*)*(a*)*(a*)*(a*)*(a*)*(a*)*b";
    const auto p = visa::ResourcePattern::compile(pattern);
    ASSERT_TRUE(p);
    // With no 'b', every way of splitting the 250 'a's among the six groups must fail.
    EXPECT_FALSE(p->matches(std::string(250, 'a')));
    const auto q = visa::ResourcePattern::compile("(?*)*(?*)*(?*)*x");
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->matches(std::string(250, 'y')));
}

TEST(VisaPatterns, FuzzerFindings) {
    // Stacked repetitions: the reference matcher of the fuzzer (std::regex) timed out on this
    // input; ours must answer at once and correctly.
    EXPECT_FALSE(match("?*+*aa", "aaaaaaAaaAC"));
    // The last pair is "aA", which matches "aa" without regard to case; the case before ends in
    // "C" and fails.
    EXPECT_TRUE(match("?*+*aa", "aaaaaaAaaAaA"));
}

// Matching works on bytes: an embedded NUL and bytes above 0x7F each count as one character.
TEST(VisaPatterns, EmbeddedNulAndHighBytes) {
    const auto p = visa::ResourcePattern::compile("a?b");
    ASSERT_TRUE(p);
    // The explicit length 3 keeps the NUL; constructing from the literal alone would stop at it.
    EXPECT_TRUE(p->matches(std::string("a\0b", 3)));
    // The literal is split so that 'b' is not read as a further hex digit of \xFF.
    EXPECT_TRUE(p->matches("a\xFF"
                           "b"));
    // The range runs over byte values, so 0xC3 falls inside 0x80 to 0xFF.
    const auto q = visa::ResourcePattern::compile("[\x80-\xFF]");
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->matches("\xC3"));
}
