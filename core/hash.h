// The one keyed container: fixed-size records whose first field is a pointer to the key
// string. Records never move and are never removed; a table is released as a whole.
#pragma once

struct HashTable;

/// How a table grows. A table of a few hundred records that is read all the time (the
/// variables, the rules) keeps three buckets per record and triples its capacity, for
/// chains that are nearly always one record long. A table that grows to one record per
/// file of the tree (the strings, the targets, the bindings) keeps one bucket per record
/// and doubles: its buckets would otherwise be a large part of the run's memory, and the
/// chains stay short enough that the key comparison is still what a lookup costs.
enum class TableGrowth { fast, compact };

/// An empty table for records of `data_size` bytes; `name` shows in its statistics line.
HashTable* table_new(int data_size, const char* name, TableGrowth growth = TableGrowth::fast);

/// Looks up the record whose key equals the key of `*record`. Found: `*record` is redirected
/// to the stored record and the result is 1. Not found with `enter` 1: the caller's record is
/// copied into a new stored record, `*record` points at it, and the result is 0.
int table_find(HashTable* table, void** record, int enter);

/// The 32-bit hash of a key, as the tables use it (exposed for tests and tools).
unsigned table_hash(const char* key);

/// Calls `visit` with every stored record, in the order the records were entered.
void table_walk(HashTable* table, void (*visit)(void* record, void* closure), void* closure);
/// table_walk with each record given as the type the table holds.
template <class T>
void table_walk(HashTable* table, void (*visit)(T* record, void* closure), void* closure)
{
    struct Walk {
        void (*visit)(T*, void*);
        void* closure;
    } walk{visit, closure};
    table_walk(
        table,
        [](void* record, void* c) {
            Walk* w = static_cast<Walk*>(c);
            w->visit(static_cast<T*>(record), w->closure);
        },
        &walk);
}
/// Releases buckets, blocks and header (statistics line first at debug level 9).
void table_free(HashTable* table);

/// Typed convenience wrapper around table_find.
template <class T> inline int table_find(HashTable* table, T** record, int enter)
{
    void* p = *record;
    int found = table_find(table, &p, enter);
    *record = static_cast<T*>(p);
    return found;
}
