/*
 * Tests the records behind targets and rules, the lists that link them, and the settings that
 * stand in for global variables for a while. The tests work on process-wide tables, where a lookup
 * creates a missing record, so those that fill the tables use names of their own. Where a name is
 * compared with newstr's result, the pointers are compared, which shows that the record holds the
 * pooled text and not the caller's buffer. For settings the order is add, push, pop, free, and the
 * checks follow which side holds a value List at each stage.
 */
#include "core/target.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/options.h"
#include "core/strpool.h"
#include "core/variable.h"
#include "tests/support/support.h"

namespace {

using Items = std::vector<std::string>;

Items names(TargetList* l)
{
    // Follows only the next links from the node given, so it can also list the rest of a chain
    // from its middle.
    Items out;
    for (; l; l = l->next)
        out.push_back(l->target->name);
    return out;
}

// Whether a variable exists: only an existing one prints a "get" line at debug level 8.
bool variable_exists(const char* name)
{
    // variable_get prints only after it has found a record, so output means the variable exists,
    // even when its value is empty. This works only while eval_record is unset: in that mode
    // variable_get creates the variable and returns before it prints.
    unsigned char saved = run_options.debug[8];
    run_options.debug[8] = 1;
    std::string out = captured_stdout([&] { variable_get(name); });
    run_options.debug[8] = saved;
    return !out.empty();
}

TEST(TargetTest, FindTargetCreatesOnce)
{
    // The name lies in a buffer of the test's own, so the pointer comparison with newstr's result
    // passes only if find_target pooled it.
    std::string name = "tgt/find.c";
    Target* t = find_target(name.c_str());
    EXPECT_EQ(t->name, newstr("tgt/find.c"));
    EXPECT_EQ(t->bound_name, t->name);
    EXPECT_EQ(t->actions, nullptr);
    EXPECT_EQ(t->settings, nullptr);
    EXPECT_EQ(t->depends, nullptr);
    EXPECT_EQ(t->includes, nullptr);
    EXPECT_EQ(t->time, 0);
    EXPECT_EQ(t->leaf_time, 0);
    EXPECT_EQ(t->flags, 0);
    EXPECT_EQ(t->binding, Binding::unbound);
    EXPECT_EQ(t->fate, Fate::init);
    EXPECT_EQ(t->progress, Progress::unvisited);
    EXPECT_EQ(t->status, Status::ok);
    EXPECT_EQ(t->asynccnt, 0);
    EXPECT_EQ(t->parents, nullptr);
    EXPECT_EQ(t->commands, nullptr);
    EXPECT_EQ(t->semaphore, nullptr);

    // Marks the record, so that the second lookup shows two things: it returns the same address,
    // and it does not set the fields back to their initial values.
    t->flags = NOCARE;
    t->time = 42;
    EXPECT_EQ(find_target("tgt/find.c"), t);
    EXPECT_EQ(t->flags, NOCARE);
    EXPECT_EQ(t->time, 42);

    // Records never move, however many targets follow.
    for (int i = 0; i < 500; i++)
        find_target(("tgt/many" + std::to_string(i)).c_str());
    EXPECT_EQ(find_target("tgt/find.c"), t);
    EXPECT_EQ(t->time, 42);
}

TEST(TargetTest, TouchAndInternalCopy)
{
    touch_target("tgt/touched");
    Target* t = find_target("tgt/touched");
    EXPECT_EQ(t->flags, TOUCHED);

    // Gives bound_name and time values that differ from a new record's. The checks can then tell
    // what the copy takes over (name and bound_name) from what starts anew (flags and time).
    t->bound_name = newstr("dir/tgt/touched");
    t->time = 7;
    Target* copy = internal_copy(t);
    EXPECT_NE(copy, t);
    EXPECT_EQ(copy->name, t->name);
    EXPECT_EQ(copy->bound_name, t->bound_name);
    EXPECT_EQ(copy->flags, NOTFILE | INTERNAL);
    EXPECT_EQ(copy->time, 0);
    // The copy has the same name but must not take the original's place in the table.
    EXPECT_EQ(find_target("tgt/touched"), t);
}

TEST(TargetTest, FindRuleCreatesEmpty)
{
    Rule* r = find_rule("TgtRule");
    EXPECT_EQ(r->name, newstr("TgtRule"));
    EXPECT_EQ(r->body, nullptr);
    EXPECT_EQ(r->actions, nullptr);
    EXPECT_EQ(r->bind_vars, nullptr);
    EXPECT_EQ(r->params, nullptr);
    EXPECT_EQ(r->flags, 0u);
    // One integer holds flag bits at the bottom and a count above them. Dividing by the unit drops
    // the flags: (ACTION_QUIETLY + 5 units) / unit gives 5, as long as the flag is smaller than
    // the unit.
    r->flags = ACTION_QUIETLY | 5 * ACTION_MAXLINE_UNIT;
    EXPECT_EQ(find_rule("TgtRule"), r);
    EXPECT_EQ(r->flags / ACTION_MAXLINE_UNIT, 5u);
    EXPECT_NE(find_rule("tgtrule"), r);  // rule names are case-sensitive
}

TEST(TargetTest, TargetAndActionLists)
{
    List* n = make_list({"tl/a", "tl/b", "tl/a"});
    TargetList* l = targetlist_from_names(nullptr, n);
    EXPECT_EQ(names(l), (Items{"tl/a", "tl/b", "tl/a"}));  // duplicates kept
    EXPECT_EQ(l->target, find_target("tl/a"));
    // The head's tail is the third node, the second "tl/a". Both nodes point to one Target, since
    // duplicates are kept as nodes and not as records.
    EXPECT_EQ(l->tail->target, l->target);
    // The target list is still read after this, so it must not depend on the List of names it was
    // built from.
    list_release(n);

    // Chaining with an empty list on either side returns the other list unchanged, so callers need
    // no null check.
    EXPECT_EQ(targetlist_chain(l, nullptr), l);
    TargetList* m = targetlist_add(nullptr, find_target("tl/c"));
    EXPECT_EQ(m->tail, m);
    EXPECT_EQ(targetlist_chain(nullptr, m), m);
    EXPECT_EQ(targetlist_chain(l, m), l);
    // Adding after chaining checks that the head's tail moved on to the end of m: tl/d has to come
    // after tl/c, with nothing lost between.
    l = targetlist_add(l, find_target("tl/d"));
    EXPECT_EQ(names(l), (Items{"tl/a", "tl/b", "tl/a", "tl/c", "tl/d"}));

    // The list nodes keep the addresses of these two, not copies, as the comparisons with &a1 and
    // &a2 show.
    Action a1{}, a2{};
    ActionList* acts = actionlist_add(nullptr, &a1);
    EXPECT_EQ(acts->tail, acts);
    EXPECT_EQ(actionlist_add(acts, &a2), acts);
    EXPECT_EQ(acts->action, &a1);
    EXPECT_EQ(acts->next->action, &a2);
    EXPECT_EQ(acts->tail->action, &a2);

    // A node given back is the next one handed out, as a semaphore's queue uses them.
    TargetList* rest = l->next;
    // The rest of the chain was saved first, because the freed node's links are overwritten when
    // it is handed out again.
    targetlist_free_node(l);
    TargetList* again = targetlist_add(nullptr, find_target("tl/e"));
    EXPECT_EQ(again, l);
    // The reused node once headed a list of five, so its old next and tail must be gone: left in
    // place, they would tie the new list to the old one.
    EXPECT_EQ(again->next, nullptr);
    EXPECT_EQ(again->tail, again);
    EXPECT_EQ(names(rest), (Items{"tl/b", "tl/a", "tl/c", "tl/d"}));
}

TEST(TargetTest, SettingsAddModes)
{
    // When present is false, V is not set beforehand and the before field is not used.
    struct Case {
        bool present;
        Items before;
        int mode;
        Items value;
        Items after;
    } cases[] = {
        {true, {"a"}, ASSIGN_REPLACE, {"b"}, {"b"}},
        {true, {"a"}, ASSIGN_APPEND, {"b"}, {"a", "b"}},
        {true, {"a"}, ASSIGN_DEFAULT, {"b"}, {"a"}},
        // Unlike a global variable, an empty setting counts as set.
        {true, {}, ASSIGN_DEFAULT, {"b"}, {}},
        {false, {}, ASSIGN_REPLACE, {"b"}, {"b"}},
        {false, {}, ASSIGN_APPEND, {"b"}, {"b"}},
        {false, {}, ASSIGN_DEFAULT, {"b"}, {"b"}},
    };
    for (const Case& c : cases) {
        // A second setting keeps the list from being empty, so that a new V going in front can be
        // told from V merely being the only node.
        Settings* s = settings_add(nullptr, ASSIGN_REPLACE, "OTHER", make_list({"o"}));
        if (c.present)
            s = settings_add(s, ASSIGN_REPLACE, "V", make_list(c.before));
        // The head before the call under test: V's node if V is present, since it was added last,
        // and otherwise OTHER's.
        Settings* first = s;
        std::string name = "V";  // found by content, not by pointer
        s = settings_add(s, c.mode, name.c_str(), make_list(c.value));
        if (c.present) {
            EXPECT_EQ(s, first);
        } else {
            EXPECT_NE(s, first);  // a new setting goes in front
        }
        int count = 0;
        for (Settings* v = s; v; v = v->next) {
            count++;
            if (std::string(v->var_name) == "V") {
                // The lookup name came from a local string, so pointer equality here shows that
                // the node holds the pooled name.
                EXPECT_EQ(v->var_name, newstr("V"));
                EXPECT_EQ(list_items(v->value), c.after) << c.mode << " " << c.present;
            }
        }
        // OTHER and one V. Appending {"b"} to {"a"}, for example, must give one node with {"a",
        // "b"}; a second V node would make the count 3.
        EXPECT_EQ(count, 2);
        settings_free(s);
    }
}

// The replacing copy ends exactly as settings_add's ASSIGN_REPLACE of a copy would; a
// value that is a prefix of the old one, or the other way round, is a different value.
TEST(TargetTest, SettingsReplaceCopyIsAReplaceOfACopy)
{
    struct Case {
        bool present;
        Items before;
        Items value;
    } cases[] = {
        {true, {"a"}, {"b"}},
        {true, {"a", "b"}, {"a", "b"}},
        {true, {"a", "b"}, {"a"}},
        {true, {"a"}, {"a", "b"}},
        {true, {}, {"a"}},
        {true, {"a"}, {}},
        {true, {}, {}},
        {false, {}, {"b"}},
        {false, {}, {}},
    };
    for (const Case& c : cases) {
        Settings* s = settings_add(nullptr, ASSIGN_REPLACE, "OTHER", make_list({"o"}));
        if (c.present)
            s = settings_add(s, ASSIGN_REPLACE, "V", make_list(c.before));
        Settings* first = s;
        List* value = make_list(c.value);
        s = settings_replace_copy(s, newstr("V"), value);
        // An existing V is changed in place and the head stays; a missing one gets a new node in
        // front. Either way V is the head afterwards, which the next checks rely on.
        EXPECT_EQ(s == first, c.present);
        ASSERT_STREQ(s->var_name, "V");
        EXPECT_EQ(s->var_name, newstr("V"));
        EXPECT_EQ(list_items(s->value), c.value);
        // ASSERT, not EXPECT, because the following lines go through s->next.
        ASSERT_NE(s->next, nullptr);
        EXPECT_EQ(list_items(s->next->value), Items{"o"});
        EXPECT_EQ(s->next->next, nullptr);
        // The setting's List is its own.
        EXPECT_TRUE(!s->value || s->value != value);
        // Here the caller still owns the List it passed, unlike the Lists given to settings_add,
        // and releases it. The setting's value is read again afterwards to show that it does not
        // share those nodes.
        list_release(value);
        EXPECT_EQ(list_items(s->value), c.value);
        settings_free(s);
    }
}

TEST(TargetTest, SettingsCopyIsReversedAndIndependent)
{
    Settings* s = nullptr;
    s = settings_add(s, ASSIGN_REPLACE, "A", make_list({"1"}));
    s = settings_add(s, ASSIGN_REPLACE, "B", make_list({"2", "3"}));
    // s is B, A; the copy is A, B.
    Settings* c = settings_copy(s);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->var_name, "A");
    // Names are pooled, so the copy can share the pointer; the value Lists must be separate, as
    // the check on B's value shows.
    EXPECT_EQ(c->var_name, s->next->var_name);
    EXPECT_STREQ(c->next->var_name, "B");
    EXPECT_EQ(c->next->next, nullptr);
    EXPECT_NE(c->next->value, s->value);
    EXPECT_EQ(list_items(c->next->value), (Items{"2", "3"}));
    settings_free(s);
    List* reuse = make_list({"x", "y", "z"});  // takes the freed nodes
    // If the copy still used nodes of the original, they would have been freed and could now read
    // "x", "y" or "z".
    EXPECT_EQ(list_items(c->value), (Items{"1"}));
    EXPECT_EQ(list_items(c->next->value), (Items{"2", "3"}));
    list_release(reuse);
    settings_free(c);
    EXPECT_EQ(settings_copy(nullptr), nullptr);
}

TEST(TargetTest, PushAndPopRestoreEverything)
{
    // One variable has a value before the push and the other does not exist, since the pop has to
    // deal with both.
    variable_set("TgtPushOld", make_list({"global"}), ASSIGN_REPLACE);
    // Kept as a pointer, not as items, so that the check after the pop can tell the original List
    // from an equal copy.
    List* global = variable_get("TgtPushOld");
    ASSERT_FALSE(variable_exists("TgtPushNew"));

    Settings* s = nullptr;
    s = settings_add(s, ASSIGN_REPLACE, "TgtPushOld", make_list({"local"}));
    s = settings_add(s, ASSIGN_REPLACE, "TgtPushNew", make_list({"fresh"}));
    // New settings go in front, so s is TgtPushNew and s->next is TgtPushOld.
    List* local = s->next->value;

    settings_push(s);
    EXPECT_EQ(list_items(variable_get("TgtPushOld")), (Items{"local"}));
    EXPECT_EQ(list_items(variable_get("TgtPushNew")), (Items{"fresh"}));
    EXPECT_EQ(s->next->value, global);  // the node holds the previous value meanwhile

    settings_pop(s);
    // The push and the pop exchange List pointers between node and variable, so the very same
    // Lists are back on both sides.
    EXPECT_EQ(variable_get("TgtPushOld"), global);
    EXPECT_EQ(s->next->value, local);
    EXPECT_EQ(list_items(s->value), (Items{"fresh"}));
    // The pop takes the value away but not the record: a variable first created by the push goes
    // on existing, with an empty value.
    EXPECT_TRUE(variable_exists("TgtPushNew"));
    EXPECT_EQ(variable_get("TgtPushNew"), nullptr);
    // Freed only after the pop. Between push and pop the node holds the global's List, and freeing
    // it then would release a value that the variable needs back.
    settings_free(s);
}

// Noted pushes nest, each pop taking back the variables its own push noted.
TEST(TargetTest, NotedPushesNest)
{
    variable_set("TgtNoteA", make_list({"global"}), ASSIGN_REPLACE);
    // The outer settings cover A and B, the inner one only A, so the test shows both a variable
    // hidden twice and one that the inner push leaves alone.
    Settings* outer = nullptr;
    outer = settings_add(outer, ASSIGN_REPLACE, "TgtNoteA", make_list({"outer"}));
    outer = settings_add(outer, ASSIGN_REPLACE, "TgtNoteB", make_list({"outer-b"}));
    Settings* inner = settings_add(nullptr, ASSIGN_REPLACE, "TgtNoteA", make_list({"inner"}));

    settings_push_noted(outer);
    settings_push_noted(inner);
    EXPECT_EQ(list_items(variable_get("TgtNoteA")), (Items{"inner"}));
    EXPECT_EQ(list_items(variable_get("TgtNoteB")), (Items{"outer-b"}));
    // The pops run in the reverse order of the pushes. A goes from "inner" to "outer" and then to
    // "global", each pop uncovering the value its push had replaced.
    settings_pop_noted(inner);
    EXPECT_EQ(list_items(variable_get("TgtNoteA")), (Items{"outer"}));
    settings_pop_noted(outer);
    EXPECT_EQ(list_items(variable_get("TgtNoteA")), (Items{"global"}));
    EXPECT_EQ(variable_get("TgtNoteB"), nullptr);
    // After the pops the settings hold their own values again, so both lists can be freed without
    // touching the variables.
    EXPECT_EQ(list_items(inner->value), (Items{"inner"}));
    EXPECT_EQ(list_items(settings_find(outer, "TgtNoteA")->value), (Items{"outer"}));
    settings_free(inner);
    settings_free(outer);
}

// Teardown frees every record, so it runs in a child process where nothing else needs them.
TEST(TargetDeathTest, TeardownReleasesTables)
{
    // The child reports through its exit code, 0 when the checks in the block hold. It has to end
    // the process itself, because EXPECT_EXIT fails if the block simply runs to its end.
    EXPECT_EXIT(
        {
            find_rule("TgtDone");
            Target* before = find_target("tgt/done");
            before->flags = TOUCHED;
            variable_set("TgtDone", make_list({"v"}), ASSIGN_REPLACE);
            run_options.debug[9] = 1;
            std::string out = captured_stdout([] {
                // Comes first because the captured text has to begin with the rules line; the
                // targets and variables lines are looked for after a newline.
                rules_targets_done();
                // Also clears the keys of the remembered lookups, which would otherwise lead a
                // later variable_get to a record in the freed table.
                variables_done();
            });
            run_options.debug[9] = 0;
            bool ok = out.find("rules table: ") == 0 &&
                      out.find("\ntargets table: ") != std::string::npos &&
                      out.find("\nvariables table: ") != std::string::npos;
            // Afterwards the tables start afresh.
            ok = ok && find_target("tgt/done")->flags == 0 && variable_get("TgtDone") == nullptr;
            std::fprintf(stderr, "%s", out.c_str());
            // _Exit: the pool deliberately leaves its texts behind; no leak report wanted.
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
