// Lists of pooled strings and the free list of their nodes. Expansion and evaluation make
// and drop short Lists all the time; recycling nodes keeps that off the heap once warm.
#include "core/list.h"

#include <cstdio>

#include "core/carver.h"
#include "core/options.h"
#include "core/strpool.h"

namespace {

List* freelist;  // released nodes, linked through next; each keeps its old string

Carver<List, false> nodes;  // no node ever goes back to the heap

List* append_node(List* l, const char* string)
{
    List* node;
    if (freelist) {
        node = freelist;
        freelist = freelist->next;
        dropstr(node->string);
    } else {
        node = nodes.take();
    }
    node->string = string;
    return list_append_node(l, node);
}

}  // namespace

List* list_add(List* l, const char* string, int share)
{
    if (debug_on(9))
        std::printf("list > %s <\n", string);
    return append_node(l, share ? sharestr(string) : newstr(string));
}

List* list_add_untraced(List* l, const char* string) { return append_node(l, sharestr(string)); }

List* list_dup(List* l, List* src)
{
    for (; src; src = src->next)
        l = list_add(l, src->string, 1);
    return l;
}

List* list_range(List* l, int start, int count)
{
    List* result = nullptr;
    for (; l && start > 0; start--)
        l = l->next;
    for (; l && count > 0; count--, l = l->next)
        result = list_add(result, l->string, 1);
    return result;
}

List* list_chain(List* l, List* second) { return list_chain_nodes(l, second); }

List* list_release(List* l)
{
    if (l) {
        l->tail->next = freelist;
        freelist = l;
    }
    return l;
}

void list_show(List* l)
{
    for (; l; l = l->next)
        std::printf("%s ", l->string);
}

int list_count(List* l)
{
    int n = 0;
    for (; l; l = l->next)
        n++;
    return n;
}

void lists_clear(ListOfLists* lol) { lol->count = 0; }

void lists_add(ListOfLists* lol, List* l)
{
    if (lol->count < 9)
        lol->list[lol->count++] = l;
}

List* lists_get(ListOfLists* lol, int index)
{
    return index >= 0 && index < lol->count ? lol->list[index] : nullptr;
}

void lists_release(ListOfLists* lol)
{
    for (int i = 0; i < lol->count; i++)
        list_release(lol->list[i]);
    lol->count = 0;
}

void lists_show(ListOfLists* lol)
{
    for (int i = 0; i < lol->count; i++) {
        if (i > 0)
            std::printf(" : ");
        list_show(lol->list[i]);
    }
}
