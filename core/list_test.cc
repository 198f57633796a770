/*
 * Checks the List operations by node identity as well as by content: which nodes are linked,
 * copied or taken from the free list again. Lists come from list_add or make_list, are compared as
 * vectors through list_items, and their printed form is collected by captured, which sets debug
 * level 9 for the time of the call. The free list and run_options are shared by the whole process,
 * so the tests release what they build and captured puts the level back. A List that was chained
 * or stored belongs to its new holder and is released through that.
 */
#include "core/list.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/options.h"
#include "core/strpool.h"
#include "tests/support/support.h"

namespace {

using Items = std::vector<std::string>;

// What `body` prints, at debug level 9 when `trace`.
std::string captured(const std::function<void()>& body, bool trace = false)
{
    unsigned char saved = run_options.debug[9];
    // Set in both cases: without trace the level is forced to 0, so list_show output is not mixed
    // with trace lines.
    run_options.debug[9] = trace;
    std::string out = captured_stdout(body);
    run_options.debug[9] = saved;
    return out;
}

TEST(ListTest, AddKeepsOrderThroughFirstTail)
{
    List* l = list_add(nullptr, "a", 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->tail, l);
    EXPECT_EQ(l->next, nullptr);
    // Two char pointers are compared by address here, so this holds only if the node has the very
    // pointer newstr returns for equal text.
    EXPECT_EQ(l->string, newstr("a"));

    char buffer[] = "b";
    EXPECT_EQ(list_add(l, buffer, 0), l);
    EXPECT_EQ(l->tail->string, newstr("b"));  // pooled, not the caller's buffer
    static const char shared[] = "c";
    list_add(l, shared, 1);
    EXPECT_EQ(l->tail->string, shared);  // share mode stores the pointer as given
    EXPECT_EQ(list_items(l), (Items{"a", "b", "c"}));
    EXPECT_EQ(list_count(l), 3);
    EXPECT_EQ(list_count(nullptr), 0);
    // list_show puts a blank after the last element too.
    EXPECT_EQ(captured([&] { list_show(l); }), "a b c ");
    list_release(l);
}

TEST(ListTest, AddDupAndRangeTraceEveryElement)
{
    // Built outside captured, so these two adds do not show in the expected trace.
    List* src = make_list({"x", "y"});
    newstr("w");  // pooled before, so no allocation line joins the trace
    List* copy = nullptr;
    List* range = nullptr;
    std::string out = captured(
        [&] {
            List* l = list_add(nullptr, "w", 0);
            copy = list_dup(l, src);
            // Position 1 skips x, and the count of 5 is cut to the one element left, so only y is
            // copied and traced.
            range = list_range(src, 1, 5);
        },
        true);
    // One line comes from list_add (w), two from list_dup (x, y) and the last from list_range (y).
    EXPECT_EQ(out, "list > w <\nlist > x <\nlist > y <\nlist > y <\n");
    EXPECT_EQ(list_items(copy), (Items{"w", "x", "y"}));
    EXPECT_EQ(list_items(range), (Items{"y"}));
    list_release(copy);
    list_release(range);
    list_release(src);
}

TEST(ListTest, Range)
{
    List* l = make_list({"a", "b", "c"});
    struct Case {
        int start, count;
        Items expect;
    } cases[] = {
        {0, 10, {"a", "b", "c"}},
        {0, 3, {"a", "b", "c"}},
        {1, 1, {"b"}},
        {1, 5, {"b", "c"}},
        {3, 1, {}},
        {7, 1, {}},
        {0, 0, {}},
        {2, 0, {}},
    };
    // A start at or past the end (3 or 7 of three elements) and a count of 0 both give the empty
    // List, not an error.
    for (const Case& c : cases) {
        List* r = list_range(l, c.start, c.count);
        EXPECT_EQ(list_items(r), c.expect) << c.start << "," << c.count;
        if (r) {
            EXPECT_NE(r, l);  // always new nodes
        }
        list_release(r);
    }
    EXPECT_EQ(list_items(l), (Items{"a", "b", "c"}));
    EXPECT_EQ(list_range(nullptr, 0, 5), nullptr);
    list_release(l);
}

TEST(ListTest, Chain)
{
    List* a = make_list({"a", "b"});
    EXPECT_EQ(list_chain(a, nullptr), a);
    EXPECT_EQ(list_chain(nullptr, a), a);
    EXPECT_EQ(list_chain(nullptr, nullptr), nullptr);

    List* c = make_list({"c", "d"});
    // Kept to show that the third node of the result is this one. From the chaining on, c must not
    // be released by itself: its nodes go with a.
    List* cnode = c;
    EXPECT_EQ(list_chain(a, c), a);
    EXPECT_EQ(list_items(a), (Items{"a", "b", "c", "d"}));
    EXPECT_EQ(a->next->next, cnode);  // linked, not copied
    // The tail moved on, so appending after a chain still lands at the end.
    list_add(a, "e", 0);
    EXPECT_EQ(list_items(a), (Items{"a", "b", "c", "d", "e"}));
    list_release(a);
}

TEST(ListTest, ReleasedNodesAreReusedInOrder)
{
    List* l = make_list({"old1", "old2", "old3"});
    // The node addresses are noted before the release, because the links between them may be
    // rewritten once the free list has them.
    List* n1 = l;
    List* n2 = l->next;
    List* n3 = l->next->next;
    const char* old1 = n1->string;
    EXPECT_EQ(list_release(l), l);
    EXPECT_EQ(list_release(nullptr), nullptr);

    // The whole List went to the front of the free list and comes back node by node.
    List* m = list_add(nullptr, "new1", 0);
    EXPECT_EQ(m, n1);
    EXPECT_EQ(m->string, newstr("new1"));
    // n1 was linked to n2 before; a reused node must lose that link, or the new List would run on
    // into free nodes.
    EXPECT_EQ(m->next, nullptr);
    EXPECT_EQ(m->tail, m);
    EXPECT_STREQ(old1, "old1");  // pooled strings outlive their nodes
    list_add(m, "new2", 0);
    list_add(m, "new3", 0);
    EXPECT_EQ(m->next, n2);
    EXPECT_EQ(m->next->next, n3);
    EXPECT_EQ(list_items(m), (Items{"new1", "new2", "new3"}));
    list_release(m);
}

TEST(ListTest, ListsSharingStringsAreIndependent)
{
    List* a = make_list({"p", "q"});
    List* b = list_dup(nullptr, a);
    // Equal addresses: list_dup makes new nodes but shares the strings.
    EXPECT_EQ(b->string, a->string);
    list_release(a);
    // Reusing a's nodes must not disturb b.
    List* c = make_list({"r", "s", "t"});
    // If list_dup had linked a's nodes instead, b would now show the strings of c.
    EXPECT_EQ(list_items(b), (Items{"p", "q"}));
    EXPECT_EQ(list_items(c), (Items{"r", "s", "t"}));
    list_release(b);
    list_release(c);
}

TEST(ListTest, ListOfLists)
{
    ListOfLists lol;
    lists_clear(&lol);
    EXPECT_EQ(lol.count, 0);
    EXPECT_EQ(lists_get(&lol, 0), nullptr);

    List* lists[10];
    for (int i = 0; i < 10; i++) {
        // The temporary text dies at the end of this statement, so it must be pooled (share 0).
        lists[i] = list_add(nullptr, ("l" + std::to_string(i)).c_str(), 0);
        lists_add(&lol, lists[i]);
    }
    // Ten were offered, but there are nine slots; the last add changes nothing.
    EXPECT_EQ(lol.count, 9);
    EXPECT_EQ(lists_get(&lol, 8), lists[8]);
    EXPECT_EQ(lists_get(&lol, 9), nullptr);
    list_release(lists[9]);  // the tenth was not taken
    lists_release(&lol);
    EXPECT_EQ(lol.count, 0);

    // All ten Lists are on the free list now: ten adds reuse their nodes, not the heap.
    List* again = nullptr;
    for (int i = 0; i < 10; i++)
        again = list_add(again, "z", 0);
    // Only membership is checked, not order. The old pointers are still fit for comparing, since
    // nodes are never returned to the heap.
    for (List* n = again; n; n = n->next) {
        bool reused = false;
        for (List* old : lists)
            reused |= n == old;
        EXPECT_TRUE(reused);
    }
    list_release(again);
}

TEST(ListTest, ListsShow)
{
    ListOfLists lol;
    lists_clear(&lol);
    lists_add(&lol, make_list({"a", "b"}));
    lists_add(&lol, make_list({"c"}));
    // The two blanks before the colon are the one after b and the one that starts the separator.
    EXPECT_EQ(captured([&] { lists_show(&lol); }), "a b  : c ");
    // An empty List still takes a slot: it prints nothing, so two separators stand side by side.
    lists_add(&lol, nullptr);
    lists_add(&lol, make_list({"d"}));
    EXPECT_EQ(captured([&] { lists_show(&lol); }), "a b  : c  :  : d ");
    lists_release(&lol);
}

}  // namespace
