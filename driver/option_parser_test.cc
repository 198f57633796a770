/*
 * Runs the option parser on literal argument lists and checks the returned index, the stored
 * occurrences and the printed text. Most tests go through parse(), which gathers all three in one
 * Parsed, and read entries back with value(). The long-option test calls take_long_options
 * directly but passes the same letters, since they decide which words are values.
 */
#include "driver/option_parser.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

// A separate copy of the text of kOptionLetters in driver/startup.h, so a letter changed there
// does not reach these tests by itself.
constexpr const char* kLetters = "d:j:f:gs:t:acno:qvp";

struct Parsed {
    int result;
    std::string output;
    std::vector<Option> table;
};

Parsed parse(const std::vector<const char*>& args)
{
    Parsed p;
    // parse_options clears OPTION_MAX entries before it reads an argument, so the table needs its
    // full size even for an empty list.
    p.table.resize(OPTION_MAX);
    p.output = captured_stdout([&] {
        p.result =
            parse_options(static_cast<int>(args.size()), args.data(), kLetters, p.table.data());
    });
    return p;
}

// A missing occurrence becomes "(none)", because a std::string must not be built from a null
// pointer.
std::string value(const Parsed& p, char flag, int n)
{
    const char* v = option_value(p.table.data(), flag, n);
    return v ? v : "(none)";
}

TEST(OptionParserTest, SwitchesCombineAndValueLettersEndTheirArgument)
{
    // The second 'a' comes from "-an": in "-ja" the letter is the value of -j. The separate "4" is
    // consumed as a value too, which puts the first operand at index 5.
    Parsed p = parse({"-ajx", "-ja", "-an", "-j", "4", "target"});
    EXPECT_EQ(p.result, 5);
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(value(p, 'a', 0), "true");
    EXPECT_EQ(value(p, 'j', 0), "x");
    EXPECT_EQ(value(p, 'j', 1), "a");
    EXPECT_EQ(value(p, 'a', 1), "true");
    EXPECT_EQ(value(p, 'n', 0), "true");
    EXPECT_EQ(value(p, 'j', 2), "4");
    EXPECT_EQ(value(p, 'q', 0), "(none)");
}

TEST(OptionParserTest, RepeatedOptionsReadBackInOrder)
{
    // Occurrences are numbered per letter, so "x" is number 1 of 'd' although it is the third
    // entry stored. With no operand the result is the argument count, 7.
    Parsed p = parse({"-d", "3", "-f", "a", "-d", "x", "-fb"});
    EXPECT_EQ(p.result, 7);
    EXPECT_EQ(value(p, 'd', 0), "3");
    EXPECT_EQ(value(p, 'd', 1), "x");
    EXPECT_EQ(value(p, 'd', 2), "(none)");
    EXPECT_EQ(value(p, 'f', 0), "a");
    EXPECT_EQ(value(p, 'f', 1), "b");
}

TEST(OptionParserTest, OperandsStartAtTheFirstNonOption)
{
    struct Case {
        std::vector<const char*> args;
        // Index of the first operand, or the number of arguments when there is none.
        int first_operand;
    } cases[] = {
        {{}, 0},
        {{"all", "-n"}, 0},  // a word first: the -n after it is an operand
        {{"-n", "-", "-q"}, 1},
        {{"-n", "--", "-q"}, 1},
        {{"-5"}, 0},
        {{"-q", "-n"}, 2},
        {{"-d", "-n"}, 2},  // a value may itself look like an option
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        // The empty case has no args[0] to name in the failure message.
        EXPECT_EQ(p.result, c.first_operand) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(p.output, "");
    }
}

TEST(OptionParserTest, ErrorsPrintTheirMessage)
{
    struct Case {
        std::vector<const char*> args;
        const char* output;
    } cases[] = {
        {{"-z"}, "Invalid option: -z\n"},
        {{"-az"}, "Invalid option: -z\n"},
        {{"-a:"}, "Invalid option: -:\n"},  // ':' only marks value letters
        {{"-n", "-j"}, "option: -j needs argument\n"},
        {{"-qd"}, "option: -d needs argument\n"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, -1) << c.args.back();
        EXPECT_EQ(p.output, c.output);
    }
    // A failure does not clear the table: 'a' is already in entry 0 when 'z' is refused.
    Parsed p = parse({"-az"});
    EXPECT_EQ(p.table[0].flag, 'a');  // stored before the failure
}

TEST(OptionParserTest, TableHoldsExactly256Occurrences)
{
    // Occurrences count from 0, so a full table answers for number 255 and has nothing for 256.
    std::vector<const char*> args(OPTION_MAX, "-n");
    Parsed full = parse(args);
    EXPECT_EQ(full.result, OPTION_MAX);
    EXPECT_EQ(value(full, 'n', OPTION_MAX - 1), "true");
    EXPECT_EQ(value(full, 'n', OPTION_MAX), "(none)");

    args.push_back("-q");
    Parsed over = parse(args);
    EXPECT_EQ(over.result, -1);
    EXPECT_EQ(over.output, "too many options (256 max)\n");

    // The 257th letter inside a combined argument fails the same way.
    std::vector<const char*> combined(OPTION_MAX - 1, "-a");
    // The 255 switches before it leave one free entry: 'n' takes it and 'q' is refused.
    combined.push_back("-nq");
    Parsed mixed = parse(combined);
    EXPECT_EQ(mixed.result, -1);
    EXPECT_EQ(mixed.output, "too many options (256 max)\n");
}

TEST(OptionParserTest, NumbersReadLikeAtoiWithoutOverflow)
{
    // The digit loop saturates at INT_MAX + 1, one past the positive range, so that a negated
    // 2147483648 still gives INT_MIN exactly; without a minus sign it is cut to INT_MAX.
    struct Case {
        const char* text;
        int number;
    } cases[] = {
        {"4", 4},
        {"150", 150},
        {"-3", -3},
        {"+5", 5},
        {"12x", 12},
        {"x", 0},
        {"", 0},
        {" 7", 7},
        {"-", 0},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(option_number(c.text), c.number) << c.text;
}

}  // namespace

TEST(OptionParserTest, LongOptionsAreTakenOutBeforeADoubleDash)
{
    // The nullptr ends the name list. No case passes "--other", so its flag shows whether a match
    // sets a neighbour's entry.
    const char* const names[] = {"--explain", "--other", nullptr};
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> rest;
        bool explain;
    } cases[] = {
        {{"--explain", "-n", "all"}, {"-n", "all"}, true},
        {{"-n", "all", "--explain"}, {"-n", "all"}, true},                // also after the targets
        {{"-t", "--explain", "all"}, {"-t", "--explain", "all"}, false},  // a value
        {{"-nt", "--explain"}, {"-nt", "--explain"}, false},
        {{"-tx", "--explain"}, {"-tx"}, true},  // -t has its value already
        {{"--", "--explain"}, {"--", "--explain"}, false},
        {{"--explainx", "--explain=1"}, {"--explainx", "--explain=1"}, false},
    };
    for (const Case& c : cases) {
        // Fresh for each case, because take_long_options only ever sets flags and never clears
        // them.
        bool seen[2] = {false, false};
        std::vector<const char*> rest;
        take_long_options(static_cast<int>(c.args.size()), c.args.data(), kLetters, names, seen,
                          &rest);
        // Copied into strings so that the comparison is by text and not by pointer. The messages
        // below read args[1], so each case needs at least two words.
        std::vector<std::string> got(rest.begin(), rest.end());
        EXPECT_EQ(got, c.rest) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(seen[0], c.explain) << c.args[0] << " " << c.args[1];
        EXPECT_FALSE(seen[1]);
    }
}
