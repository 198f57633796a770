// Lists of pooled strings, the language's value type. The empty List is no node (nullptr);
// released nodes go to this module's free list and are reused, never returned to the heap.
#pragma once

struct List {
    List* next;          // next node; nullptr at the end
    List* tail;          // last node; kept up to date in the first node only
    const char* string;  // the element, a pooled string
};

/// List, TargetList and ActionList nodes share one shape (next, tail, the element), so one
/// pair of operations links any of them: a made node is appended through the first node's
/// tail, and two chains are joined by relinking, never copying.
template <class Node> Node* list_append_node(Node* l, Node* node)
{
    node->next = nullptr;
    if (!l) {
        node->tail = node;
        return node;
    }
    l->tail->next = node;
    l->tail = node;
    return l;
}

/// Links the nodes of `second` after `l` (either may be empty); they now belong to the result.
template <class Node> Node* list_chain_nodes(Node* l, Node* second)
{
    if (!l)
        return second;
    if (!second)
        return l;
    l->tail->next = second;
    l->tail = second->tail;
    return l;
}

/// Appends `string`; with `share` 0 it is pooled first, with 1 it is stored as given.
List* list_add(List* l, const char* string, int share);
/// Appends the pooled `string` without the -d9 trace of list_add: for a List that only
/// stands in for names kept in another form, whose trace was shown when they were kept.
List* list_add_untraced(List* l, const char* string);
/// Appends every element of `src` (strings shared).
List* list_dup(List* l, List* src);
/// A new List of at most `count` elements of `l` from position `start` (from 0).
List* list_range(List* l, int start, int count);
/// Links the nodes of `second` after `l`; they now belong to the result.
List* list_chain(List* l, List* second);
/// Gives every node of `l` to the free list; returns its argument.
List* list_release(List* l);
/// Prints each element followed by a blank.
void list_show(List* l);
int list_count(List* l);

/// The up to nine argument Lists of a rule invocation; list[0] is $(<), list[1] is $(>).
struct ListOfLists {
    int count;  // Lists held, 0 to 9
    List* list[9];
};

void lists_clear(ListOfLists* lol);
/// Stores `l` as the next List; a tenth and later List is silently not stored.
void lists_add(ListOfLists* lol, List* l);
/// The List at `index` (from 0), or the empty List past `count`.
List* lists_get(ListOfLists* lol, int index);
void lists_release(ListOfLists* lol);
/// Prints the Lists with " : " between two of them.
void lists_show(ListOfLists* lol);
