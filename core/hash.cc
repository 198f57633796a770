// Hash tables of fixed-size records. Records are carved out of blocks that are never moved
// or freed before the table itself, so pointers to them stay valid for the table's life.
// Each block is twice as big as everything allocated before it (a fast table: the capacity
// triples) or as big (a compact one: it doubles), which keeps the number of blocks (and of
// re-links) logarithmic.
#include "core/hash.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/options.h"

namespace {

// Every stored record starts with this header; the user's data follows it.
struct RecordHeader {
    RecordHeader* chain;  // next record in the same bucket
    uint32_t hash;        // the key's full hash, so growth never hashes a key again
};

// The user's data begins at an 8-byte boundary: records hold pointers and 64-bit times.
constexpr int kAlign = 8;
constexpr int kHeaderSize = static_cast<int>((sizeof(RecordHeader) + kAlign - 1) / kAlign * kAlign);
// Blocks at least double the capacity, so memory runs out long before the 32nd block.
constexpr int kMaxBlocks = 32;

struct Block {
    int count;  // records in the block
    char* start;
};

char* record_data(RecordHeader* r) { return reinterpret_cast<char*>(r) + kHeaderSize; }

const char* record_key(RecordHeader* r)
{
    const char* key;
    std::memcpy(&key, record_data(r), sizeof key);
    return key;
}

uint32_t hash_key(const char* key)
{
    // The first character seeds the value and is then mixed in like every other:
    // h = h * P + c for each character. Four characters at a time, with the powers of P,
    // give the same value without a multiplication waiting on the one before.
    constexpr uint32_t P = 2147059363u;
    constexpr uint32_t P2 = P * P;
    constexpr uint32_t P3 = P2 * P;
    constexpr uint32_t P4 = P3 * P;
    const unsigned char* k = reinterpret_cast<const unsigned char*>(key);
    uint32_t h = *k;
    for (;;) {
        uint32_t c0 = k[0];
        if (!c0)
            return h;
        uint32_t c1 = k[1];
        if (!c1)
            return h * P + c0;
        uint32_t c2 = k[2];
        if (!c2)
            return (h * P + c0) * P + c1;
        uint32_t c3 = k[3];
        if (!c3)
            return ((h * P + c0) * P + c1) * P + c2;
        h = h * P4 + c0 * P3 + c1 * P2 + c2 * P + c3;
        k += 4;
    }
}

}  // namespace

struct HashTable {
    uint32_t bucket_count;   // always buckets_per_record * allocated
    RecordHeader** buckets;  // chain heads; nullptr until the first record
    uint32_t buckets_per_record;
    uint32_t first_block;   // records in the first block
    uint32_t block_growth;  // each later block holds this many times the records before it
    uint32_t free_left;     // records of the newest block not yet handed out
    char* next_free;        // next record of the newest block
    uint32_t data_size;
    uint32_t record_size;  // header plus data, padded to kAlign
    uint32_t allocated;    // records in all blocks together
    int32_t block_index;   // newest block; -1 while there is none
    Block blocks[kMaxBlocks];
    const char* name;
};

namespace {

void insert_record(HashTable* t, RecordHeader* r)
{
    RecordHeader** head = &t->buckets[r->hash % t->bucket_count];
    r->chain = *head;
    *head = r;
}

void table_grow(HashTable* t)
{
    t->block_index += 1;
    uint32_t count = t->block_index == 0 ? t->first_block : t->block_growth * t->allocated;
    char* start = static_cast<char*>(std::calloc(count, t->record_size));
    t->blocks[t->block_index] = Block{static_cast<int>(count), start};
    t->next_free = start;
    t->free_left = count;
    t->allocated += count;

    std::free(t->buckets);
    t->bucket_count = t->buckets_per_record * t->allocated;
    t->buckets = static_cast<RecordHeader**>(std::calloc(t->bucket_count, sizeof *t->buckets));

    // Every older block is full; the new block's records are linked as they are taken.
    for (int b = 0; b < t->block_index; b++) {
        char* p = t->blocks[b].start;
        for (int i = 0; i < t->blocks[b].count; i++, p += t->record_size)
            insert_record(t, reinterpret_cast<RecordHeader*>(p));
    }
}

void print_statistics(HashTable* t)
{
    int used = 0;
    int runs = 0;
    bool prev = t->bucket_count > 0 && t->buckets[t->bucket_count - 1] != nullptr;
    for (uint32_t i = 0; i < t->bucket_count; i++) {
        bool here = t->buckets[i] != nullptr;
        if (here) {
            used++;
            if (!prev)
                runs++;
        }
        prev = here;
    }
    int64_t block_bytes = static_cast<int64_t>(t->allocated) * t->record_size;
    int64_t bucket_bytes = static_cast<int64_t>(t->bucket_count) * sizeof *t->buckets;
    // A table whose buckets are all in use has no runs: the density is what the
    // floating-point division gives.
    double density = static_cast<double>(used) / static_cast<double>(runs);
    std::printf("%s table: %d+%d+%d (%dK+%dK) items+table+hash, %f density\n", t->name, used,
                static_cast<int>(t->allocated), static_cast<int>(t->bucket_count),
                static_cast<int>(block_bytes / 1024), static_cast<int>(bucket_bytes / 1024),
                density);
}

}  // namespace

unsigned table_hash(const char* key) { return hash_key(key); }

HashTable* table_new(int data_size, const char* name, TableGrowth growth)
{
    HashTable* t = static_cast<HashTable*>(std::calloc(1, sizeof(HashTable)));
    bool compact = growth == TableGrowth::compact;
    t->buckets_per_record = compact ? 1 : 3;
    t->block_growth = compact ? 1 : 2;
    t->first_block = 11;
    t->data_size = static_cast<uint32_t>(data_size);
    t->record_size =
        static_cast<uint32_t>((kHeaderSize + data_size + kAlign - 1) / kAlign * kAlign);
    t->block_index = -1;
    t->name = name;
    return t;
}

int table_find(HashTable* t, void** record, int enter)
{
    if (enter) {
        // Growth comes first, even when the key turns out to be present.
        if (t->free_left == 0)
            table_grow(t);
    } else if (t->allocated == 0) {
        return 0;
    }

    const char* key;
    std::memcpy(&key, *record, sizeof key);
    uint32_t h = hash_key(key);
    RecordHeader** head = &t->buckets[h % t->bucket_count];
    for (RecordHeader* r = *head; r; r = r->chain) {
        // Keys are mostly pooled strings, found again by the same pointer.
        const char* stored = record_key(r);
        if (r->hash == h && (stored == key || std::strcmp(stored, key) == 0)) {
            *record = record_data(r);
            return 1;
        }
    }
    if (!enter)
        return 0;

    RecordHeader* r = reinterpret_cast<RecordHeader*>(t->next_free);
    t->next_free += t->record_size;
    t->free_left -= 1;
    std::memcpy(record_data(r), *record, t->data_size);
    r->hash = h;
    r->chain = *head;
    *head = r;
    *record = record_data(r);
    return 0;
}

void table_walk(HashTable* t, void (*visit)(void* record, void* closure), void* closure)
{
    if (!t)
        return;
    // Records are carved from the blocks in order, so block order is entry order.
    for (int b = 0; b <= t->block_index; b++) {
        char* p = t->blocks[b].start;
        int used = b == t->block_index ? t->blocks[b].count - static_cast<int>(t->free_left)
                                       : t->blocks[b].count;
        for (int i = 0; i < used; i++, p += t->record_size)
            visit(record_data(reinterpret_cast<RecordHeader*>(p)), closure);
    }
}

void table_free(HashTable* t)
{
    if (!t)
        return;
    if (debug_on(9))
        print_statistics(t);
    std::free(t->buckets);
    for (int b = 0; b <= t->block_index; b++)
        std::free(t->blocks[b].start);
    std::free(t);
}
