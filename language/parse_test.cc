// The grammar, checked through the shapes of the trees it builds (parsed without evaluation),
// its syntax errors, the stack limit, and the runs of statements after scanner errors.
#include "language/parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/eval.h"
#include "language/scanner.h"

namespace {

// Declared ahead because show_list and show_args print their items through show, which in turn
// hands lists and arguments back to them.
std::string show(const ParseNode* n);

// "[a b]" for a join chain ending in an empty node.
std::string show_list(const ParseNode* n)
{
    // A join node keeps its word on the right and everything before it on the left, so the walk
    // meets the last word first. Inserting at the front restores source order: for `a b` the loop
    // sees b, then a, and prints "[a b]".
    std::vector<std::string> words;
    while (n && n->evaluate == eval_join) {
        words.insert(words.begin(), show(n->right));
        n = n->left;
    }
    std::string out = "[";
    for (size_t i = 0; i < words.size(); ++i)
        out += (i ? " " : "") + words[i];
    // A chain that stops at anything but an empty node is marked with "?" and that node's text, so
    // a malformed list cannot pass for a shorter one. A join of a whose left child is nullptr
    // gives "[a ?-]".
    if (!n || n->evaluate != eval_empty)
        out += (words.empty() ? "" : " ") + std::string("?") + show(n);
    return out + "]";
}

// Argument lists as "[a] : [b]".
std::string show_args(const ParseNode* n)
{
    // Unlike a word list, this chain starts with the first argument and leads to later ones
    // through left, so appending gives source order. An empty argument still prints "[]", which
    // keeps out non-empty and the separators right: `a b : c d : ;` has the arguments "[b] : [c d]
    // : []".
    std::string out;
    for (; n; n = n->left)
        out += (out.empty() ? "" : " : ") + show(n->right);
    return out;
}

// Indexed by the number of a condition node, so the order must follow the COND_ constants. Bare
// operands and negations are printed before the lookup is reached.
const char* const condition_ops[] = {"!", "&&", "||", "?", "=", "!=", "<", "<=", ">", ">=", "in"};

// Nodes carry no kind tag, so the kind is found by comparing evaluate with the known functions.
// The expected strings in the tests below depend on every space and bracket written here.
std::string show(const ParseNode* n)
{
    if (!n)
        return "-";
    EvalFn f = n->evaluate;
    // Shared by the kinds whose third child may be absent. `on t x = y ;` has none and prints two
    // parts, whereas `if a { b ; }` has an empty node as its else part and prints a final "[]".
    auto three = [&](const char* name) {
        std::string out = std::string(name) + "(" + show(n->left) + " " + show(n->right);
        if (n->third)
            out += " " + show(n->third);
        return out + ")";
    };
    if (f == eval_word)
        return n->word;
    if (f == eval_empty || f == eval_join)
        return show_list(n);
    if (f == eval_condition) {
        // A bare operand used as a condition is wrapped in a node of its own. Printing just the
        // operand makes `if a` read "if(a ...", so the wrapper does not show in the expected text.
        if (n->number == COND_NONEMPTY)
            return show(n->left);
        if (n->number == COND_NOT)
            return "(! " + show(n->left) + ")";
        // The brackets are written even where the source has none, which makes the grouping chosen
        // by the parser visible to the precedence test.
        return "(" + show(n->left) + " " + condition_ops[n->number] + " " + show(n->right) + ")";
    }
    // No brackets here: a sequence nested to the left prints the same text as one nested to the
    // right, so the tests do not tell the two apart.
    if (f == eval_sequence)
        return show(n->left) + " ; " + show(n->right);
    if (f == eval_rule_call)
        return "call(" + show(n->left) + (n->right ? " " + show_args(n->right) : "") + ")";
    // The digit is the assignment mode: 0 for `=`, 1 for `+=`, 2 for both `?=` and `default =`.
    if (f == eval_assign)
        return "assign" + std::to_string(n->number) + "(" + show(n->left) + " " + show(n->right) +
               ")";
    // Here right holds the targets and third the value, whereas a plain assignment has its value
    // in right.
    if (f == eval_assign_on_targets)
        return "assign_on" + std::to_string(n->number) + "(" + show(n->left) + " " +
               show(n->right) + " " + show(n->third) + ")";
    if (f == eval_rule_definition) {
        std::string params;
        // Parameters are chained through left with the first one at the head, and their names sit
        // in word rather than in child nodes.
        for (const ParseNode* p = n->left; p; p = p->left)
            params += std::string(p->word) + " ";
        return std::string("rule ") + n->word + "(" + params + "{" + show(n->right) + "})";
    }
    // The number combines flags with the maxline value times 64. `updated together maxline 100`
    // gives 100 * 64 + 3 = 6403, and `maxline -2` gives -128. The left child is the bind list; the
    // text between the braces is printed unchanged, newlines included.
    if (f == eval_actions_definition)
        return std::string("actions ") + n->word + " " + std::to_string(n->number) + " " +
               show(n->left) + " {" + n->action_text + "}";
    if (f == eval_for)
        return std::string("for ") + n->word + "(" + show(n->left) + " " + show(n->right) + ")";
    if (f == eval_switch) {
        std::string out = "switch(" + show(n->left);
        // The links of the case chain carry no text themselves: right leads to the next link, and
        // left is the case node with the pattern in word and the body in its own left.
        for (const ParseNode* c = n->right; c; c = c->right)
            out += std::string(" case ") + c->left->word + ":" + show(c->left->left);
        return out + ")";
    }
    if (f == eval_jump)
        return "jump" + std::to_string(n->number) + "(" + show(n->left) + ")";
    if (f == eval_if)
        return three("if");
    if (f == eval_while)
        return three("while");
    if (f == eval_include)
        return "include(" + show(n->left) + ")";
    if (f == eval_local)
        return three("local");
    if (f == eval_on)
        return three("on");
    return "??";
}

// The scanner's state is global, and a syntax error leaves the unread rest of its source on the
// stack. Resetting on both sides keeps one test's leftovers out of the next.
class ParseTest : public testing::Test {
  protected:
    void SetUp() override { scanner_reset(); }
    void TearDown() override { scanner_reset(); }

    // Parses `text` as the file t.kiv without evaluating; each run's tree, shown.
    std::vector<std::string> parse(const std::string& text)
    {
        push_source_text("t.kiv", text.data(), text.size());
        std::vector<std::string> runs;
        // The result of parse_runs is dropped: a run with a syntax error hands over no tree, so
        // the failure shows as a missing entry, while runs completed before it stay in the vector.
        parse_runs(
            [](void* closure, ParseNode* tree) {
                // ParseTreeFn is a plain function pointer, so the lambda can capture nothing and
                // reaches the vector through closure. The text must be built before the release,
                // which frees the nodes being printed.
                static_cast<std::vector<std::string>*>(closure)->push_back(show(tree));
                parse_release(tree);
            },
            &runs);
        return runs;
    }

    // The number of trees parsed from `text`, released unseen (deep trees would be too deep
    // for show).
    int count_runs(const std::string& text)
    {
        push_source_text("t.kiv", text.data(), text.size());
        int count = 0;
        parse_runs(
            [](void* closure, ParseNode* tree) {
                ++*static_cast<int*>(closure);
                parse_release(tree);
            },
            &count);
        return count;
    }

    // The output of parsing `text`, which must give no tree.
    std::string error_of(const std::string& text)
    {
        testing::internal::CaptureStdout();
        // The counter runs on across cases and tests, so only the difference is meaningful.
        int errors = syntax_errors();
        std::vector<std::string> runs = parse(text);
        // The capture ends before the first expectation, since failure messages printed during it
        // would land in the captured text instead of the test log.
        std::string out = testing::internal::GetCapturedStdout();
        // A syntax error discards the whole run, including statements already complete: in `a ; b
        // ; } c ;` even a and b yield nothing.
        EXPECT_TRUE(runs.empty()) << text;
        EXPECT_EQ(syntax_errors(), errors + 1) << text;
        return out;
    }
};

TEST_F(ParseTest, Statements)
{
    // Pairs of source text and the expected output of show. A `local` takes the statements after
    // it in the same block as its third child, which is why `x ; local a ; y ;` shows y inside the
    // local.
    const std::pair<const char*, const char*> cases[] = {
        {"a = b ;", "assign0(a [b])"},
        {"a += b c ; a ?= d ; a default = e ;",
         "assign1(a [b c]) ; assign2(a [d]) ; assign2(a [e])"},
        {"a b ;", "call(a [b])"},
        {"a ;", "call(a [])"},
        {"a : b ;", "call(a [] : [b])"},
        {"a b : c d : ;", "call(a [b] : [c d] : [])"},
        {"x on t1 t2 += v ;", "assign_on1(x [t1 t2] [v])"},
        // The word after the targets is read in list mode: default is one of them.
        {"x on t default = v ;", "assign_on0(x [t default] [v])"},
        {"Echo a on ;", "call(Echo [a on])"},
        {"Echo a in on ;", "call(Echo [a in on])"},
        {"rule r a : b { }", "rule r(a b {[]})"},
        {"rule r { x ; }", "rule r({call(x [])})"},
        {"for i in a on in { }", "for i([a on in] [])"},
        {"x = [ r ] y ;", "assign0(x [call(r []) y])"},
        {"x = [ r a : b ] ;", "assign0(x [call(r [a] : [b])])"},
        {"x = [ on t r a ] ;", "assign0(x [on(t call(r [a]))])"},
        {"x = [ on t return a b ] ;", "assign0(x [on(t [a b])])"},
        {"[ r ] a ;", "call(call(r []) [a])"},
        // Inside brackets list mode starts right after the rule name.
        {"x = [ Echo if in ] ;", "assign0(x [call(Echo [if in])])"},
        {"[ on t Echo in ] ;", "call(on(t call(Echo [in])) [])"},
        {"on t x = y ;", "on(t assign0(x [y]))"},
        {"{ a ; } b ;", "call(a []) ; call(b [])"},
        {"{ }", "[]"},
        {"include a b ;", "include([a b])"},
        {"break ; continue x ; return y z ;", "jump1([]) ; jump2([x]) ; jump3([y z])"},
        {"local a b ; c ;", "local([a b] [] call(c []))"},
        {"local a = b ;", "local([a] [b] [])"},
        {"x ; local a ; y ;", "call(x []) ; local([a] [] call(y []))"},
        {"switch $(x) { case a* : b ; case c : }", "switch([$(x)] case a*:call(b []) case c:[])"},
        {"switch x { }", "switch([x])"},
        {"if a { b ; }", "if(a call(b []) [])"},
        {"if a { } else if b { } else c ;", "if(a [] if(b [] call(c [])))"},
        {"while $(x) { }", "while($(x) [])"},
        {"actions updated together maxline 100 A bind B { cmd }", "actions A 6403 [B] { cmd }"},
        {"actions piecemeal ignore quietly existing A {\n\tx $(<)\n}",
         "actions A 60 [] {\n\tx $(<)\n}"},
        {"actions maxline -2 A { }", "actions A -128 [] { }"},
        {"actions maxline x A { }", "actions A 0 [] { }"},
    };
    // Comparing with a one-element vector also checks that the whole text formed a single run.
    for (const auto& [text, tree] : cases)
        EXPECT_EQ(parse(text), std::vector<std::string>{tree}) << text;
}

// The cases show `in` binding tighter than `!`, `!` tighter than `=`, the order comparisons
// tighter than `=`, then `&&` above `||`. Operators of equal rank group to the left, and `&` and
// `|` build the same nodes as their doubled forms.
TEST_F(ParseTest, ConditionPrecedence)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a = b && c", "((a = b) && c)"},
        {"a && b || c", "((a && b) || c)"},
        {"a || b && c", "(a || (b && c))"},
        {"! a = b", "((! a) = b)"},
        {"! a in b c", "(! (a in [b c]))"},
        {"! ( a = b )", "(! (a = b))"},
        {"a < b = c", "((a < b) = c)"},
        {"a = b <= c", "(a = (b <= c))"},
        {"a != b != c", "((a != b) != c)"},
        {"a > b >= c", "((a > b) >= c)"},
        {"a & b | c || d", "(((a && b) || c) || d)"},
        {"a in b on = c", "((a in [b on]) = c)"},
        {"[ r ] < x", "(call(r []) < x)"},
    };
    for (const auto& [cond, tree] : cases)
        EXPECT_EQ(parse(std::string("if ") + cond + " { }"),
                  std::vector<std::string>{std::string("if(") + tree + " [] [])"})
            << cond;
}

TEST_F(ParseTest, EmptyFilesGiveNoTree)
{
    // A source without statements gives a null tree, so the callback is not called at all. That
    // differs from `{ }`, which does yield a tree, shown as "[]".
    for (const char* text : {"", "# only\n  # comments\n", " \n\t"}) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(parse(text).empty());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST_F(ParseTest, SyntaxErrors)
{
    // Whether a word is reported as keyword or argument depends on the mode it was read in.
    // Directly after the first word `on` is a keyword, so `Echo on ;` starts an assignment on
    // targets and fails at the semicolon; in `Echo a on ;` it is an ordinary argument.
    const std::pair<const char*, const char*> cases[] = {
        {"Echo on ;\n", "t.kiv: line 1: syntax error at keyword ;\n"},
        {"x = [ r ] in ;\n", "t.kiv: line 1: syntax error at keyword in\n"},
        {"rule r a b { }\n", "t.kiv: line 1: syntax error at argument b\n"},
        {"for in in a { }\n", "t.kiv: line 1: syntax error at keyword in\n"},
        {"Echo if ;\n", "t.kiv: line 1: syntax error at keyword if\n"},
        {"a ;\nb ;\n}\nc ;\n", "t.kiv: line 3: syntax error at keyword }\n"},
        {"switch x { case a b : }\n", "t.kiv: line 1: syntax error at argument b\n"},
        // Names, patterns, operands and the words in brackets before the arguments are read
        // in normal mode.
        {"rule in { }\n", "t.kiv: line 1: syntax error at keyword in\n"},
        {"rule r in { }\n", "t.kiv: line 1: syntax error at keyword in\n"},
        {"switch x { case in : }\n", "t.kiv: line 1: syntax error at keyword in\n"},
        {"if in { }\n", "t.kiv: line 1: syntax error at keyword in\n"},
        {"on in x ;\n", "t.kiv: line 1: syntax error at keyword in\n"},
        {"x = [ in ] ;\n", "t.kiv: line 1: syntax error at keyword in\n"},
        {"x = [ on t in ] ;\n", "t.kiv: line 1: syntax error at keyword in\n"},
        // A statement left open is found at the end token, after the file was popped.
        {"a = b\n", "file may be: t.kiv: syntax error at EOF\n"},
        {"if a { b ;\n", "file may be: t.kiv: syntax error at EOF\n"},
        {"actions A { x } y\n", "file may be: t.kiv: syntax error at EOF\n"},
        // The last word of a file without a final newline already meets the end of it.
        {"Echo on ;", "file may be: t.kiv: syntax error at keyword ;\n"},
    };
    for (const auto& [text, output] : cases) {
        scanner_reset();
        EXPECT_EQ(error_of(text), output) << text;
    }
}

// The part of the source after a syntax error stays on the stack (parse_file drops it); the
// runs of the next source pushed end with that source and leave it unread.
TEST_F(ParseTest, RestOfFaultySourceStaysForLater)
{
    EXPECT_EQ(error_of("a ; } b ;\n"), "t.kiv: line 1: syntax error at keyword }\n");
    // With the faulty rest still on the stack, the new source is the second one. Its end brings
    // the depth back to 1, the level parse_runs noted as lying below, and the loop stops there.
    EXPECT_EQ(parse("c ;\n"), (std::vector<std::string>{"call(c [])"}));
    EXPECT_EQ(source_depth(), 1);
    // An empty source leaves by the other exit, the null tree, and must not touch the rest below
    // either.
    EXPECT_EQ(parse(""), (std::vector<std::string>{}));
    EXPECT_EQ(source_depth(), 1);
}

// After a scanner error the statements completed so far form a run of their own, and the
// next run continues behind the fault.
TEST_F(ParseTest, ScannerErrorEndsARun)
{
    testing::internal::CaptureStdout();
    // The word is one character over what the scanner takes: 10240 of them go with the error and
    // the one x left over becomes the rule name that opens the second run.
    std::vector<std::string> runs = parse("a ;\n" + std::string(10241, 'x') + " ;\nb ;\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "t.kiv: line 22: string too big at keyword ;\n");
    EXPECT_EQ(runs, (std::vector<std::string>{"call(a [])", "call(x []) ; call(b [])"}));

    testing::internal::CaptureStdout();
    // Here the fault lies inside a statement. The open string swallows the rest of the file, b
    // never gets its semicolon, and the syntax error that follows takes the finished `a ;` with
    // it, so no run is left.
    runs = parse("a ;\nb \"c d ;\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "file may be: t.kiv: unmatched \" in string at argument b\n"
              "file may be: t.kiv: syntax error at EOF\n");
    EXPECT_TRUE(runs.empty());

    testing::internal::CaptureStdout();
    // An action block without its closing brace ends the same way: two messages and no tree.
    runs = parse("a ;\nactions A {\n x\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "file may be: t.kiv: unmatched {} in action block at keyword {\n"
              "file may be: t.kiv: syntax error at EOF\n");
    EXPECT_TRUE(runs.empty());
}

TEST_F(ParseTest, StackLimit)
{
    // Statement lists nest to the right: each statement holds stack entries until the end.
    std::string many;
    for (int i = 0; i < 10001; ++i)
        many += "x ;\n";
    // With one statement to a line, the line number counts statements: the 9997th finds no room.
    // Going through error_of also checks that the overflow counts as one error and gives no tree.
    EXPECT_EQ(error_of(many), "t.kiv: line 9997: yacc stack overflow at keyword ;\n");
    scanner_reset();

    // Word lists and conditions are left-recursive and need no such room.
    std::string words = "x";
    for (int i = 0; i < 20000; ++i)
        words += " w";
    std::string cond = "if a";
    for (int i = 0; i < 20000; ++i)
        cond += " = a";
    // A count of 1 means the text parsed without error, as a failed run would leave it at 0.
    // Releasing these trees also exercises parse_release on nesting 20000 levels deep, which it
    // handles without recursion.
    EXPECT_EQ(count_runs(words + " ;\n"), 1);
    EXPECT_EQ(count_runs(cond + " { }\n"), 1);

    std::string fewer;
    for (int i = 0; i < 4000; ++i)
        fewer += "x ;\n";
    // The counterpart to the overflow above: a long statement list that stays below the limit
    // still parses as one run.
    EXPECT_EQ(count_runs(fewer), 1);
}

TEST_F(ParseTest, ReferenceCounts)
{
    ParseNode* leaf = parse_node_new(eval_word, nullptr, nullptr, nullptr, "w", nullptr, 0);
    // The new parent takes over the caller's reference to the leaf instead of adding one, which is
    // why the count checked next is still 1.
    ParseNode* root = parse_node_new(eval_join, nullptr, leaf, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(leaf->refs, 1);
    parse_retain(leaf);
    // The root's count falls to 0, so it is freed and its child is released in turn: the leaf goes
    // from 2 to 1 and stays alive.
    parse_release(root);  // the leaf survives with the reference taken
    EXPECT_EQ(leaf->refs, 1);
    EXPECT_STREQ(leaf->word, "w");
    // Gives back the reference from parse_retain, the last one, and so frees the leaf.
    parse_release(leaf);
}

}  // namespace
