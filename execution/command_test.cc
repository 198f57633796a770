// Command building on targets and rules made through the C++ API. The target and rule tables
// live for the whole process, so every test names its records with a prefix of its own.
#include "execution/command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/strpool.h"
#include "core/variable.h"
#include "tests/support/support.h"

namespace {

// Builds real command chains from hand-made targets and rules. Tests go through build(), which
// leaves the chain in chain_, and TearDown gives it back, so no test frees a command itself.
class CommandTest : public TargetGraphTest {
  protected:
    // Variables are shared by the whole process, so those set here are cleared lest they change
    // what a later test expands. It leaves chain_ null, which lets a test call it in mid-run as
    // well.
    void TearDown() override
    {
        for (const char* v : {"CFLAGS", "HDRS", "KIVSHELL", "DEP"})
            variable_set(v, nullptr, 0);
        while (chain_) {
            // The link is read first: command_free deletes the node that holds it and leaves the
            // successors alone.
            Command* next = chain_->next;
            command_free(chain_);
            chain_ = next;
        }
        TargetGraphTest::TearDown();
    }

    // A target the analysis has bound to a missing file, with the given fate.
    Target* file(const std::string& n, Fate fate = Fate::missing)
    {
        Target* t = target(n);
        // With a binding other than unbound, bind_late is not called for this target, so building
        // neither looks for a file nor prints a warning.
        t->binding = Binding::missing;
        t->fate = fate;
        return t;
    }

    // The commands of `t`, kept for TearDown to free.
    std::vector<Command*> build(Target* t)
    {
        // build_commands marks the actions it takes as built, so a second build of the same target
        // finds nothing to do.
        chain_ = build_commands(t->actions);
        std::vector<Command*> out;
        // The vector only borrows the commands; its pointers are good until TearDown runs.
        for (Command* c = chain_; c; c = c->next)
            out.push_back(c);
        return out;
    }
    // List 1 holds what $(>) and $(2) expand to; the targets are in list 0.
    static std::vector<std::string> sources_of(Command* c)
    {
        return list_items(lists_get(&c->args, 1));
    }

    // Head of the chain, owning the rest through the next links; null when no command was made.
    Command* chain_ = nullptr;
};

// White space is copied as it stands even where a reference expands to nothing, hence the two
// spaces in the first result. Text joined to a reference is repeated for each element, so
// -I$(HDRS) gives -Ia -Ib. A dollar sign not followed directly by a parenthesis is ordinary text.
TEST(ExpandCommandText, ExpandsEachWordAndKeepsTheWhiteSpace)
{
    struct Case {
        const char* text;
        const char* cflags;  // nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"cc $(CFLAGS) x.c", nullptr, "cc  x.c"},
        {"cc $(CFLAGS) x.c", "-O -g", "cc -O -g x.c"},
        {"cc -I$(HDRS) x.c", nullptr, "cc -Ia -Ib x.c"},
        {"\tcp $(<) $(>)\n\tcat $(>)\n", nullptr, "\tcp t1 s1 s2\n\tcat s1 s2\n"},
        {"  $(CFLAGS)  ", nullptr, "    "},
        {"price $5 $ (x)", nullptr, "price $5 $ (x)"},
        {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        variable_set("CFLAGS", nullptr, 0);
        // The string in cflags only says that the variable is set; the elements are spelled out
        // here.
        if (c.cflags)
            variable_set("CFLAGS", make_list({"-O", "-g"}), 0);
        variable_set("HDRS", make_list({"a", "b"}), 0);
        ListOfLists args;
        lists_clear(&args);
        // The order of adding decides the meaning: the first list answers to $(<), the second to
        // $(>).
        lists_add(&args, make_list({"t1"}));
        lists_add(&args, make_list({"s1", "s2"}));
        std::string out;
        int n = expand_command_text(c.text, &out, 996, &args);
        EXPECT_EQ(out, c.expected) << c.text;
        // The result counts the NUL, while out has been cut back to the text alone: "cc  x.c" has
        // 7 characters and returns 8.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)) + 1) << c.text;
        lists_release(&args);
    }
    variable_set("CFLAGS", nullptr, 0);
    variable_set("HDRS", nullptr, 0);
}

// A buffer of n bytes takes at most n - 2 characters, whether they are copied or expanded.
TEST(ExpandCommandText, LimitLeavesRoomForTheNulAndOneMore)
{
    ListOfLists args;
    lists_clear(&args);
    lists_add(&args, make_list({"abcd"}));
    lists_add(&args, make_list({"ef", "gh"}));
    struct Case {
        const char* text;
        int size;
        int expected;  // bytes with the NUL, or -1
    };
    // The limit is size - 1 and reaching it fails: eight letters in 9 bytes hit the limit of 8, in
    // 10 bytes they return 9. A word with a reference is first copied unexpanded and then
    // overwritten by its value, so both forms have to fit.
    const Case cases[] = {
        {"abcdefgh", 10, 9}, {"abcdefgh", 9, -1}, {"abcd    ", 10, 9}, {"abcd     ", 10, -1},
        {"x $(<)", 8, 7},    {"x $(<)", 7, -1},   {"x $(>)", 9, 8},    {"x $(>)", 8, -1},
        {"", 2, 1},          {"", 1, -1},         {"$(<)x", 8, 6},     {"$(<)x", 7, 6},
        {"$(<)x", 6, -1},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(expand_command_text(c.text, &out, c.size, &args), c.expected)
            << '"' << c.text << "\" in " << c.size;
        // On failure out is left at the full buffer size, so its length says something only on
        // success.
        if (c.expected > 0) {
            EXPECT_EQ(static_cast<int>(out.size()), c.expected - 1);
        }
    }
    lists_release(&args);
}

TEST_F(CommandTest, CommandsFollowActionOrderWithBoundNames)
{
    Target* t = file("t");
    // A bound name unlike the target's own name shows which of the two reaches the text.
    t->bound_name = newstr("dir/t");
    Target* s = file("s");
    Rule* a = rule("A", "a $(<) : $(>)");
    Rule* b = rule("B", "b $(>)");
    invoke(a, {t}, {s});
    invoke(b, {t}, {});
    variable_set("KIVSHELL", make_list({"sh", "-c"}), 0);

    std::vector<Command*> cmds = build(t);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0]->text, "a dir/t : " + name("s"));
    EXPECT_EQ(cmds[0]->rule, a);
    // Having no sources drops an action only under updated or existing; here the command stays,
    // with the space before the empty reference.
    EXPECT_EQ(cmds[1]->text, "b ");
    // Only the head's tail is kept current; chain_append uses it to link a new command without
    // walking the chain.
    EXPECT_EQ(chain_->tail, cmds[1]);
    EXPECT_EQ(list_items(cmds[1]->shell), (std::vector<std::string>{"sh", "-c"}));
    // The shell is the command's own copy.
    EXPECT_NE(cmds[1]->shell, variable_get("KIVSHELL"));
    // Nor may two commands share one list, because command_free releases the shell of each.
    EXPECT_NE(cmds[0]->shell, cmds[1]->shell);
}

TEST_F(CommandTest, ActionsWithoutTextOrAlreadyBuiltGiveNoCommand)
{
    Target* t1 = file("t1");
    Target* t2 = file("t2");
    // A rule with null actions is passed over; an empty text would still make a command.
    invoke(rule("Proc", nullptr), {t1}, {});
    // One action hangs on both targets. Whichever is built first gets the command, naming t1 and
    // t2 together, and the built mark keeps the other from repeating it.
    Action* shared = invoke(rule("A", "a $(<)"), {t1, t2}, {});

    std::vector<Command*> cmds = build(t1);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0]->text, "a " + name("t1") + " " + name("t2"));
    EXPECT_TRUE(shared->built);
    EXPECT_TRUE(build(t2).empty());
}

TEST_F(CommandTest, UpdatedPassesOnlySourcesBeingUpdated)
{
    Target* t = file("t");
    Target* stable = file("stable", Fate::stable);
    Target* newer = file("newer", Fate::newer);
    Target* init = file("init", Fate::init);
    // Under updated, the fates init, making and stable are filtered out, which leaves newer alone.
    invoke(rule("U", "u $(>)", ACTION_UPDATED), {t}, {stable, newer, init});
    std::vector<Command*> cmds = build(t);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(sources_of(cmds[0]), (std::vector<std::string>{name("newer")}));

    Target* t2 = file("t2");
    invoke(rule("U2", "u $(>)", ACTION_UPDATED), {t2}, {stable});
    // When the filter leaves no source, the whole action is dropped instead of running with an
    // empty $(>).
    EXPECT_TRUE(build(t2).empty());

    Target* t3 = file("t3");
    invoke(rule("Plain", "p $(>)"), {t3}, {stable});
    std::vector<Command*> plain = build(t3);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]->text, "p " + name("stable"));
}

TEST_F(CommandTest, ExistingBindsSilentlyAndPassesOnlyExistingFiles)
{
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / name("dir");
    std::filesystem::create_directories(dir);
    std::string there = (dir / "there.c").string();
    std::ofstream(there) << "x\n";
    std::string absent = (dir / "absent.c").string();

    Target* t = file("t");
    // find_target is used instead of file() so that both sources start unbound and their binding
    // comes from the disk.
    Target* s1 = find_target(there.c_str());
    Target* s2 = find_target(absent.c_str());
    invoke(rule("E", "e $(>)", ACTION_EXISTING), {t}, {s1, s2});
    std::vector<Command*> cmds;
    // The existing flag turns the warning off, since a file that is absent is an expected case for
    // such a rule.
    EXPECT_EQ(captured_stdout([&] { cmds = build(t); }), "");
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(sources_of(cmds[0]), (std::vector<std::string>{there}));
    EXPECT_EQ(s1->binding, Binding::exists);
    EXPECT_EQ(s2->binding, Binding::missing);

    Target* t2 = file("t2");
    // s2 is already bound as missing, so it is filtered without another lookup and no source
    // remains.
    invoke(rule("E2", "e $(>)", ACTION_EXISTING), {t2}, {s2});
    EXPECT_TRUE(build(t2).empty());
    std::filesystem::remove_all(dir);
}

TEST_F(CommandTest, UnboundTargetsAreBoundWithAWarning)
{
    Target* t = file("t");
    Target* loose = find_target(name("loose").c_str());
    Target* pseudo = find_target(name("pseudo").c_str());
    // A NOTFILE target is never looked up: it stays unbound and causes no warning, yet its name is
    // passed on like the others.
    pseudo->flags |= NOTFILE;
    invoke(rule("A", "a $(>)"), {t}, {loose, pseudo});
    std::vector<Command*> cmds;
    EXPECT_EQ(captured_stdout([&] { cmds = build(t); }),
              "warning: using independent target " + name("loose") + "\n");
    EXPECT_EQ(loose->binding, Binding::missing);
    EXPECT_EQ(pseudo->binding, Binding::unbound);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0]->text, "a " + name("loose") + " " + name("pseudo"));
}

TEST_F(CommandTest, TogetherMergesSourcesOnceInFirstSeenOrder)
{
    Target* t = file("t");
    Target* a = file("a");
    Target* b = file("b");
    Target* c = file("c");
    // Merging compares rule pointers, so both invocations have to use this same record.
    Rule* r = rule("T", "t $(>)", ACTION_TOGETHER);
    invoke(r, {t}, {a, b});
    invoke(rule("Other", "o $(>)"), {t}, {c});
    Action* second = invoke(r, {t}, {b, c, a});
    std::vector<Command*> cmds = build(t);
    // The merged command takes the place of the first T action, ahead of Other. Its list starts as
    // a, b; from b, c, a only c is new.
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(sources_of(cmds[0]), (std::vector<std::string>{name("a"), name("b"), name("c")}));
    EXPECT_EQ(cmds[1]->text, "o " + name("c"));
    // The mark is what keeps the outer loop from building the second action again when it gets
    // there.
    EXPECT_TRUE(second->built);
}

TEST_F(CommandTest, BindListVariablesHoldBoundNames)
{
    Target* t = file("t");
    Target* dep = file("dep");
    dep->bound_name = newstr("lib/dep");
    Rule* r = rule("B", "b $(DEP)");
    r->bind_vars = make_list({"DEP"});
    invoke(r, {t}, {});
    // DEP holds target names. While the rule's settings are pushed it reads as their bound names,
    // so dep becomes lib/dep; free has no binding yet and is looked up with a warning.
    variable_set("DEP", make_list({name("dep").c_str(), name("free").c_str()}), 0);
    std::vector<Command*> cmds;
    EXPECT_EQ(captured_stdout([&] { cmds = build(t); }),
              "warning: using independent target " + name("free") + "\n");
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0]->text, "b lib/dep " + name("free"));
    // The variable's own value is back once the commands are built.
    EXPECT_EQ(list_items(variable_get("DEP")),
              (std::vector<std::string>{name("dep"), name("free")}));
}

TEST_F(CommandTest, MaxlineSetsTheLimitAndOtherRulesGrow)
{
    struct Case {
        // The limit expected is that of the attempt that succeeded, not the one asked for: maxline
        // 10 is too small for the text, so the retry with 50 is recorded.
        int64_t maxline;
        int limit;
    };
    // A negative maxline would be a negative buffer size; it counts as too large.
    const Case cases[] = {{0, 996},   {5000, 996}, {996, 996}, {995, 995},
                          {100, 100}, {10, 50},    {-2, 996}};
    for (const Case& c : cases) {
        Target* t = file("t" + std::to_string(c.maxline));
        // The maxline is stored in units above the flags, and rule_limit divides it out again. The
        // cast turns a negative product into a large unsigned one.
        uint32_t flags = static_cast<uint32_t>(c.maxline * ACTION_MAXLINE_UNIT);
        invoke(rule("M" + std::to_string(c.maxline), "twenty characters..", flags), {t}, {});
        std::vector<Command*> cmds = build(t);
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0]->limit, c.limit) << c.maxline;
        EXPECT_EQ(cmds[0]->text, "twenty characters..");
        // Frees this case's command before the next build puts another chain in chain_.
        TearDown();
    }

    // The default buffer grows five times at each attempt: 996, 4980, 24900.
    std::string text(5000, 'x');
    Target* t = file("long");
    invoke(rule("Long", text.c_str()), {t}, {});
    std::vector<Command*> cmds = build(t);
    ASSERT_EQ(cmds.size(), 1u);
    // 5000 characters need a size of at least 5002, so 996 and 4980 both fail.
    EXPECT_EQ(cmds[0]->limit, 24900);
    EXPECT_EQ(cmds[0]->text, text);
}

TEST_F(CommandTest, PiecemealShrinksTheChunkUntilItFits)
{
    // Sources of twelve characters: 72 of them fit in 996 bytes, 81 do not.
    Target* t = file("t");
    std::vector<Target*> sources;
    Rule* r = rule("P", "x $(>)", ACTION_PIECEMEAL);
    Action* a = invoke(r, {t}, {});
    for (int i = 0; i < 100; i++) {
        char n[16];
        // Zero padding gives all names the same length, so the number of sources alone decides
        // whether a chunk fits.
        std::snprintf(n, sizeof n, "src%09d", i);
        Target* s = find_target(n);
        s->binding = Binding::missing;
        a->sources = targetlist_add(a->sources, s);
    }
    std::vector<Command*> cmds = build(t);
    // The chunk shrinks by a tenth, rounded down: 100, 90, 81, 72. With 81 names the text has 2 +
    // 81 * 12 + 80 = 1054 characters, with 72 it has 2 + 72 * 12 + 71 = 937.
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(sources_of(cmds[0]).size(), 72u);
    // The chunk stays at 72 for the second command, which gets the 28 sources left; start then
    // reaches 144 and the loop ends.
    EXPECT_EQ(sources_of(cmds[1]).size(), 28u);
    EXPECT_EQ(sources_of(cmds[1]).front(), "src000000072");
    EXPECT_EQ(cmds[0]->limit, 996);

    // Without sources a piecemeal action still gives its one command.
    Target* t2 = file("t2");
    invoke(rule("P2", "x $(>)", ACTION_PIECEMEAL), {t2}, {});
    std::vector<Command*> none = build(t2);
    // The splitting loop tests its condition after the body, so a count of 0 still makes one pass.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]->text, "x ");
}

TEST_F(CommandTest, PiecemealCommandThatDoesNotFitIsRefused)
{
    std::string text(1000, 'x');
    Rule* r = rule("P", text.c_str(), ACTION_PIECEMEAL);
    // A piecemeal rule gets null instead of a larger buffer, so that the caller can try fewer
    // sources. command_new has taken over the lists and released them even on failure, so nothing
    // is left to free here.
    EXPECT_EQ(command_new(r, make_list({"a"}), make_list({"b"}), nullptr, 996), nullptr);
}

}  // namespace

namespace {

// The yardstick for the piecewise hashes: the complete text added in one go.
uint64_t hash_of(std::string_view text)
{
    SignatureHash h;
    h.add(text);
    return h.value;
}

}  // namespace

// The build log keeps these hashes from run to run: the text and its hash must not drift.
TEST_F(CommandTest, SignatureIsShellRuleNamesAndFullTexts)
{
    EXPECT_EQ(hash_of(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(hash_of("a"), 0xaf63dc4c8601ec8cull);
    // Six bytes take one turn of the four-byte loop and two of the loop for the rest; the single
    // letter above uses only the latter.
    EXPECT_EQ(hash_of("foobar"), 0x85944171f73967e8ull);

    Target* t = file("t");
    // Under updated a stable source would be left out of the command, but the signature has to
    // keep it.
    Target* s = file("s", Fate::stable);
    Target* dep = file("dep");
    dep->bound_name = newstr("lib/dep");
    Rule* a = rule("A", "a $(CFLAGS) $(<) $(>)", ACTION_UPDATED | ACTION_MAXLINE_UNIT * 8);
    Rule* b = rule("B", "b $(DEP)");
    b->bind_vars = make_list({"DEP"});
    invoke(a, {t}, {s});
    // A rule without text adds nothing to the signature, not even its name.
    invoke(rule("None", nullptr), {t}, {s});
    invoke(b, {t}, {});
    // Each shell word is closed by a NUL, so these two make 2 + 1 + 2 + 1 = 6 bytes. The expected
    // string needs that length given, as it would otherwise stop at the first NUL.
    variable_set("KIVSHELL", make_list({"sh", "-c"}), 0);
    variable_set("CFLAGS", make_list({"-O"}), 0);
    variable_set("DEP", make_list({name("dep")}), 0);
    // The target's settings are pushed while the signature is made, so -g -W replaces the global
    // -O.
    t->settings = settings_add(nullptr, ASSIGN_REPLACE, "CFLAGS", make_list({"-g", "-W"}));

    // Neither `updated` nor maxline leaves a source out or splits the text.
    const std::string expected = std::string("sh\0-c\0", 6) + "\n" + name("A") + "\na -g -W " +
                                 name("t") + " " + name("s") + "\n" + name("B") + "\nb lib/dep";
    EXPECT_EQ(command_signature(t), expected);
    // The bind-list variable of B rules out hash_in_place, so this value does not come from the
    // shortcut.
    EXPECT_EQ(command_signature_hash(t), hash_of(expected));
    settings_free(t->settings);
    // Targets outlive the test, so the pointer to the freed settings must not stay behind.
    t->settings = nullptr;
}

// The hash is worked out without the text; it must agree with the text for every kind of
// word, however long the text grows.
TEST_F(CommandTest, SignatureHashAgreesWithTheText)
{
    Target* t = file("t");
    Target* s1 = file("s1");
    Target* s2 = file("s2");
    variable_set("CFLAGS", make_list({"-O", "-g"}), 0);
    variable_set("HDRS", make_list({"a", "b"}), 0);
    // The value is itself a variable name, so the nested $($(DEP)) ends up reading CFLAGS.
    variable_set("DEP", make_list({"CFLAGS"}), 0);
    // Used twice, this makes a text of over 6000 characters: command_signature has to retry up to
    // 24900 bytes, while hashing needs no buffer.
    const std::string long_word(3000, 'x');
    const std::string long_text = "cc " + long_word + " $(<) " + long_word;
    // Texts whose references are all whole words, such as the first, can be hashed in place. A
    // prefix, suffix, modifier, subscript, nested or incomplete reference in one word sends the
    // target through hash_expansion instead, so the table covers both routes.
    const char* texts[] = {
        "cc $(CFLAGS) $(<) $(>)",
        "$(1) $(2) $(3) $(9) $(<)x",
        "cc $(UNSET) x $(UNSET)",
        "cc -I$(HDRS) $(HDRS)/x $(HDRS:U) $(HDRS[2]) $(CFLAGS:J=,)",
        "cc $($(DEP)) $(DE$(UNSET)P) $() $(",
        "\t cp $(<)\n\v\f$(>)\r\n  ",
        "price $5 $ (x) $$(CFLAGS)",
        "",
        long_text.c_str(),
    };
    Rule* r = rule("R", nullptr);
    invoke(r, {t}, {s1, s2});
    invoke(rule("Second", "second $(CFLAGS) $(HDRS)"), {t}, {s2});
    for (bool on_target : {false, true}) {
        // Settings on the target stand in for the variables of the same names.
        if (on_target) {
            t->settings = settings_add(nullptr, ASSIGN_REPLACE, "CFLAGS", make_list({"-g3"}));
            t->settings =
                settings_add(t->settings, ASSIGN_REPLACE, "KIVSHELL", make_list({"sh", "-e"}));
            // A setting with an empty list still hides the variable: the lookup stops at the
            // matching name, and $(HDRS) gives nothing instead of a and b.
            t->settings = settings_add(t->settings, ASSIGN_REPLACE, "HDRS", nullptr);
        }
        for (const char* text : texts) {
            // The text is replaced on the rule itself. Cut texts are cached by pointer and
            // compared with their contents, so an earlier text cannot be taken for this one.
            r->actions = newstr(text);
            // Signatures neither read nor set the built mark, so the same actions can be signed
            // again and again.
            EXPECT_EQ(command_signature_hash(t), hash_of(command_signature(t)))
                << text << (on_target ? " with settings on the target" : "");
        }
    }
    settings_free(t->settings);
    t->settings = nullptr;
}

// Settings are found by their pooled names. A pool started afresh pools the names again, so
// a rule's text cut before it must not be taken with the names it had.
TEST_F(CommandTest, SignatureHashFindsSettingsNamedByANewPool)
{
    Target* t = file("t");
    invoke(rule("R", "cc $(CFLAGS) $(<)"), {t});
    variable_set("CFLAGS", make_list({"-O"}), 0);
    t->settings = settings_add(nullptr, ASSIGN_REPLACE, "CFLAGS", make_list({"-g"}));
    // This first call also leaves the rule's text in the cache, cut with the names of the current
    // pool.
    EXPECT_EQ(command_signature_hash(t), hash_of(command_signature(t)));
    settings_free(t->settings);
    endstrings();
    // The setting now carries a name from the new pool. A cut still holding the old pointer would
    // miss it and fall through to the variable's -O.
    t->settings = settings_add(nullptr, ASSIGN_REPLACE, "CFLAGS", make_list({"-g"}));
    // The literal text pins down -g, which agreement between the two functions alone would not
    // show.
    EXPECT_EQ(command_signature(t), "\n" + name("R") + "\ncc -g " + name("t"));
    EXPECT_EQ(command_signature_hash(t), hash_of(command_signature(t)));
    settings_free(t->settings);
    t->settings = nullptr;
}

// A source not bound yet is bound, quietly, before it is hashed; a rule's bind-list
// variables hold bound names in the hash as in the text.
TEST_F(CommandTest, SignatureHashBindsAsTheTextDoes)
{
    Target* t = file("t");
    // Made with target() instead of file(), so that it is still unbound when the hash is asked
    // for.
    Target* late = target("late");
    invoke(rule("R", "r $(<) $(>)"), {t}, {late});
    uint64_t hash = 0;
    // The hash has to come before the text: command_signature would bind the source itself and
    // hide whether the hash does.
    EXPECT_EQ(captured_stdout([&] { hash = command_signature_hash(t); }), "");
    EXPECT_NE(late->binding, Binding::unbound);
    EXPECT_EQ(command_signature(t), "\n" + name("R") + "\nr " + name("t") + " " + late->bound_name);
    EXPECT_EQ(hash, hash_of(command_signature(t)));

    Target* u = file("u");
    Target* dep = file("dep");
    dep->bound_name = newstr("lib/dep");
    Rule* b = rule("B", "b $(DEP)");
    // A bind list keeps the hash off the in-place route, which would read DEP without turning its
    // names into bound ones.
    b->bind_vars = make_list({"DEP"});
    invoke(b, {u}, {});
    variable_set("DEP", make_list({name("dep")}), 0);
    EXPECT_EQ(command_signature(u), "\n" + name("B") + "\nb lib/dep");
    EXPECT_EQ(command_signature_hash(u), hash_of(command_signature(u)));
}
