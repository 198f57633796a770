// Statement evaluation, driven through real rule text: each test has its text read and
// evaluated as a rule file, and looks at what was printed and at the variables, rules and
// targets it left behind. The tables are process-wide, so every test uses names of its own.
#include "language/eval.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/target.h"
#include "core/variable.h"
#include "tests/support/support.h"

namespace {

// The value of a variable as its elements, each followed by a blank.
std::string value_of(const char* name) { return list_text(variable_get(name)); }

// The lines of the evaluation trace only (level 8 also traces every expansion).
std::string trace_lines(const std::string& out)
{
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        end = end == std::string::npos ? out.size() : end + 1;
        if (out.compare(start, 2, ">>") == 0)
            kept += out.substr(start, end - start);
        start = end;
    }
    return kept;
}

TEST(CompareLists, ElementsAndMissingTails)
{
    struct Case {
        std::vector<std::string> a, b;
        int sign;
    };
    const Case cases[] = {
        {{}, {}, 0},
        {{}, {""}, 0},          // an ended List gives empty strings
        {{"a"}, {"a", ""}, 0},  // so trailing empty strings do not count
        {{"a"}, {"a", "b"}, -1},
        {{"b"}, {"a", "z"}, 1},
        {{"a", "c"}, {"a", "b"}, 1},
        {{"\xe9"}, {"z"}, 1},  // bytes compare unsigned
    };
    for (const Case& c : cases) {
        List* a = make_list(c.a);
        List* b = make_list(c.b);
        int r = compare_lists(a, b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << list_count(a) << " vs " << list_count(b);
        list_release(a);
        list_release(b);
    }
}

TEST(Eval, StatementValuesAndOrderOfWords)
{
    // The words of a list run last to first; the result keeps the written order.
    EXPECT_EQ(run_rules("rule ev1 { x = a ; }\n"
                        "rule ev2 { Echo two ; return b ; }\n"
                        "rule ev3 { Echo three ; return c ; }\n"
                        "ev_r = [ ev1 ] [ ev2 ] [ ev3 ] ;\n"),
              "three \ntwo \n");
    EXPECT_EQ(value_of("ev_r"), "a b c ");

    EXPECT_EQ(run_rules("rule ev4 { return a ; Echo no ; }\nev_s = [ ev4 ] ;\n"), "");
    EXPECT_EQ(value_of("ev_s"), "a ");
}

TEST(Eval, OrderOfEvaluation)
{
    // A call: its name word, then its argument lists in written order; an assignment: its
    // names, then its values; one on targets: names, values, then the targets.
    EXPECT_EQ(run_rules("rule ev_p { Echo $(1) ; return $(1) ; }\n"
                        "[ ev_p Echo ] [ ev_p a1 ] [ ev_p a2 ] : [ ev_p b1 ] ;\n"
                        "[ ev_p ev_n1 ] = [ ev_p v1 ] ;\n"
                        "[ ev_p ev_n2 ] on [ ev_p ev_t ] = [ ev_p v2 ] ;\n"),
              "Echo \na2 \na1 \nb1 \na1 a2 \nev_n1 \nv1 \nev_n2 \nv2 \nev_t \n");
}

TEST(Eval, Conditions)
{
    EXPECT_EQ(run_rules("if $(ev_unset) = \"\" { Echo eq ; }\n"
                        "if a in a b { Echo in1 ; }\n"
                        "ev_c = a c ; if $(ev_c) in a b { Echo in2 ; }\n"
                        "if $(ev_unset) in a { Echo in3 ; }\n"
                        "if \"\" { Echo empty ; }\n"
                        "if ! \"\" { Echo notempty ; }\n"
                        "ev_ab = a b ; if a < $(ev_ab) { Echo less ; }\n"
                        "if a && $(ev_unset) || b { Echo andor ; }\n"
                        "if ! a = \"\" { Echo notfirst ; }\n"),
              "eq \nin1 \nin3 \nnotempty \nless \nandor \nnotfirst \n");
}

TEST(Eval, ConditionValuesInTheTrace)
{
    // A condition's value shows where it is the operand of another: a true one yields its
    // left List, else its right one, else "1"; right operands of and, or and in are not
    // evaluated when the left one decides.
    run_options.debug[8] = 1;
    std::string out = run_rules("if ! ( \"\" = \"\" ) { }\n"
                                "if ! ( \"\" || b ) { }\n"
                                "if ! ( a || [ Echo never ] ) { }\n"
                                "if ! ( p in p q ) { }\n");
    run_options.debug[8] = 0;
    EXPECT_EQ(trace_lines(out), ">> if  (0) \n>> if  (0) \n>> if (1) \n>> if 1 (0) \n"
                                ">> if  (0) \n>> if b (1) \n>> if (1) b \n>> if b (0) \n"
                                ">> if a (1) \n>> if a (1) \n>> if a (0) \n"
                                ">> if p (1) p q \n>> if p (0) \n");
}

TEST(Eval, LoopsAndJumps)
{
    EXPECT_EQ(run_rules("for ev_i in a b c { if $(ev_i) = b { break ; } Echo $(ev_i) ; }\n"),
              "a \n");
    EXPECT_EQ(value_of("ev_i"), "b ");
    EXPECT_EQ(run_rules("for ev_j in a b c { if $(ev_j) = b { continue ; } Echo $(ev_j) ; }\n"),
              "a \nc \n");
    EXPECT_EQ(value_of("ev_j"), "c ");
    // return inside a loop ends the rule body, and the caller carries on.
    EXPECT_EQ(
        run_rules("rule ev_first { for e in $(1) { return $(e) ; } }\n"
                  "Echo [ ev_first p q ] ;\n"
                  "ev_n = x x x ; ev_k = ;\n"
                  "while $(ev_n) { ev_n = $(ev_n[2-]) ; ev_k += k ; if $(ev_k[2]) { break ; } }\n"
                  "Echo $(ev_k) ;\n"),
        "p \nk k \n");
    EXPECT_EQ(run_rules("rule ev_sw { switch $(1) { case a* : Echo A ; case * : Echo other ; } }\n"
                        "ev_sw ab ; ev_sw ; ev_sw b ;\n"),
              "A \nother \nother \n");
}

TEST(Eval, LocalsAndParameters)
{
    EXPECT_EQ(
        run_rules("ev_x = g ;\n"
                  "rule ev_loc p : q { local ev_x = 1 ; ev_x = 2 ; Echo $(ev_x) $(p) - $(q) ; }\n"
                  "ev_loc a b : c ;\n"
                  "Echo $(ev_x) $(p) ;\n"),
        "2 a b - c \ng \n");
    // A local block is undone also when the list ends through a jump.
    EXPECT_EQ(run_rules("rule ev_lj { local ev_x = in ; return ; }\nev_lj ; Echo $(ev_x) ;\n"),
              "g \n");
}

TEST(Eval, SettingsOnTargets)
{
    EXPECT_EQ(run_rules("ev_v on ev_t1 ev_t2 = a ;\n"
                        "ev_v on ev_t1 += b ;\n"
                        "ev_v on ev_t2 ?= c ;\n"
                        "on ev_t1 Echo $(ev_v) ;\n"
                        "on ev_t2 Echo $(ev_v) ;\n"
                        "Echo [ on ev_t1 return $(ev_v) ] $(ev_v) ;\n"),
              "a b \na \na b \n");
    EXPECT_EQ(variable_get("ev_v"), nullptr);
}

TEST(Eval, RuleDefinitionsAndActions)
{
    run_rules("rule ev_both { }\nactions ev_both { cmd }\n"
              "actions ev_act2 { cmd2 }\nrule ev_act2 { }\n"
              "ev_both ev_ta : ev_sa ;\n"
              "ev_act2 ev_ta ev_tb ;\n");
    Rule* both = find_rule("ev_both");
    EXPECT_NE(both->body, nullptr);
    ASSERT_NE(both->actions, nullptr);
    EXPECT_NE(find_rule("ev_act2")->actions, nullptr);

    // Each call with actions appends one Action to each of its targets, in call order.
    Target* ta = find_target("ev_ta");
    ASSERT_NE(ta->actions, nullptr);
    ASSERT_NE(ta->actions->next, nullptr);
    EXPECT_EQ(ta->actions->action->rule, both);
    EXPECT_EQ(ta->actions->action->sources->target, find_target("ev_sa"));
    Action* second = ta->actions->next->action;
    EXPECT_EQ(second->rule, find_rule("ev_act2"));
    EXPECT_EQ(second->sources, nullptr);
    EXPECT_EQ(find_target("ev_tb")->actions->action, second);
}

TEST(Eval, BodySurvivesRedefinitionWhileRunning)
{
    EXPECT_EQ(run_rules("rule ev_self { rule ev_self { Echo new ; } Echo old $(1) ; }\n"
                        "ev_self a ; ev_self b ;\n"),
              "old a \nnew \n");
}

TEST(Eval, NamesExpandingToSeveralRules)
{
    EXPECT_EQ(run_rules("rule ev_m1 { return 1 $(1) ; }\nrule ev_m2 { return 2 $(1) ; }\n"
                        "ev_names = ev_m1 ev_m2 ; Echo [ $(ev_names) x ] ;\n"
                        "$(ev_none) x ;\n"),
              "1 x 2 x \n");
}

TEST(Eval, UnknownRuleWarnsAtEveryCall)
{
    std::string out = run_rules("ev_nosuch a ;\nev_nosuch b ;\n");
    EXPECT_EQ(out.find("warning: unknown rule ev_nosuch "), 0u) << out;
    EXPECT_NE(out.find("\nwarning: unknown rule ev_nosuch "), std::string::npos) << out;
}

TEST(Eval, TraceIndentWrapsAtThirtyFiveColumns)
{
    // Seventeen calls in progress make the prefix 36 wide, which wraps to one character.
    std::string text = "rule ev_deep { if $(1) { ev_deep $(1[2-]) ; } }\n";
    run_rules(text);
    run_options.debug[5] = 1;
    std::string out = run_rules("ev_deep 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 ;\n");
    run_options.debug[5] = 0;
    EXPECT_NE(out.find("\n>>>>|>>>>|>>>>|>>>>|>>>>|>>>>|>> ev_deep 16 17 \n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n>>>>|>>>>|>>>>|>>>>|>>>>|>>>>|>>>> ev_deep 17 \n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n> ev_deep \n"), std::string::npos) << out;
    EXPECT_EQ(out.find(">> ev_deep 1 2 3"), 0u) << out;
}

TEST(Eval, ReturnAtFileLevelEndsThatFileOnly)
{
    std::filesystem::path inc = std::filesystem::temp_directory_path() / "orvy_eval_inc.kiv";
    {
        std::ofstream out(inc, std::ios::binary);
        out << "Echo inc ;\nreturn ;\nEcho after ;\n";
    }
    EXPECT_EQ(run_rules("include \"" + inc.generic_string() + "\" ;\nEcho back ;\n"),
              "inc \nback \n");
    std::filesystem::remove(inc);
    // A missing include declared NOCARE is skipped silently.
    EXPECT_EQ(run_rules("NoCare ev_missing.kiv ; include ev_missing.kiv ; Echo ok ;\n"), "ok \n");
}

}  // namespace
