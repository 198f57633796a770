// Hash tables of fixed-size records. Records are carved out of blocks that are never moved
// or freed before the table itself, so pointers to them stay valid for the table's life.
// Each block is twice as big as everything allocated before it (a fast table: the capacity
// triples) or as big (a compact one: it doubles), which keeps the number of blocks (and of
// re-links) logarithmic. A compact table also links its records by 32-bit reference
// instead of by pointer.
#include "core/hash.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/options.h"

namespace {

// Every record of a fast table starts with this header; the user's data follows it.
struct RecordHeader {
    RecordHeader* chain;  // next record in the same bucket
    uint32_t hash;        // the key's full hash, so growth never hashes a key again
};

// A compact table links its records by a 32-bit reference instead of a pointer, which
// halves both the header and the bucket. A reference is the record's block and place in
// it, plus one (0 ends a chain); the block sits in the top bits so that finding the record
// is a shift and a mask.
struct CompactHeader {
    uint32_t chain;  // reference to the next record in the same bucket
    uint32_t hash;
};
constexpr int kPlaceBits = 27;  // a block of a compact table holds fewer than 2^27 records

// The user's data begins at an 8-byte boundary: records hold pointers and 64-bit times.
constexpr int kAlign = 8;
constexpr int header_size(bool compact)
{
    int size = compact ? sizeof(CompactHeader) : sizeof(RecordHeader);
    return (size + kAlign - 1) / kAlign * kAlign;
}
constexpr uint32_t kFirstBlock = 11;  // records in the first block
// Blocks at least double the capacity, so memory runs out long before the 32nd block.
constexpr int kMaxBlocks = 32;

struct Block {
    int count;  // records in the block
    char* start;
};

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
    RecordHeader** buckets;  // fast table: chain heads; nullptr until the first record
    uint32_t* references;    // compact table: chain heads as record references
    bool compact;
    uint32_t buckets_per_record;
    uint32_t block_growth;  // each later block holds this many times the records before it
    uint32_t free_left;     // records of the newest block not yet handed out
    char* next_free;        // next record of the newest block
    uint32_t data_size;
    uint32_t header_size;
    uint32_t record_size;  // header plus data, padded to kAlign
    uint32_t allocated;    // records in all blocks together
    int32_t block_index;   // newest block; -1 while there is none
    Block blocks[kMaxBlocks];
    const char* name;
};

namespace {

char* record_data(HashTable* t, char* r) { return r + t->header_size; }

const char* record_key(HashTable* t, char* r)
{
    const char* key;
    std::memcpy(&key, record_data(t, r), sizeof key);
    return key;
}

uint32_t compact_reference(int block, uint32_t place)
{
    return (static_cast<uint32_t>(block) << kPlaceBits | place) + 1;
}

CompactHeader* compact_record(HashTable* t, uint32_t reference)
{
    uint32_t r = reference - 1;
    char* p = t->blocks[r >> kPlaceBits].start +
              static_cast<size_t>(r & ((1u << kPlaceBits) - 1)) * t->record_size;
    return reinterpret_cast<CompactHeader*>(p);
}

void table_grow(HashTable* t)
{
    t->block_index += 1;
    uint32_t count = t->block_index == 0 ? kFirstBlock : t->block_growth * t->allocated;
    // Not cleared: a record is written whole when it is entered and nothing reads one
    // before, and the newest block is up to half the table, most of which a run may never
    // reach; clearing it would touch every page of it.
    char* start = static_cast<char*>(std::malloc(static_cast<size_t>(count) * t->record_size));
    t->blocks[t->block_index] = Block{static_cast<int>(count), start};
    t->next_free = start;
    t->free_left = count;
    t->allocated += count;
    t->bucket_count = t->buckets_per_record * t->allocated;

    // Every older block is full; the new block's records are linked as they are taken.
    if (t->compact) {
        std::free(t->references);
        t->references = static_cast<uint32_t*>(std::calloc(t->bucket_count, sizeof *t->references));
        for (int b = 0; b < t->block_index; b++) {
            char* p = t->blocks[b].start;
            for (int i = 0; i < t->blocks[b].count; i++, p += t->record_size) {
                CompactHeader* r = reinterpret_cast<CompactHeader*>(p);
                uint32_t* head = &t->references[r->hash % t->bucket_count];
                r->chain = *head;
                *head = compact_reference(b, static_cast<uint32_t>(i));
            }
        }
        return;
    }
    std::free(t->buckets);
    t->buckets = static_cast<RecordHeader**>(std::calloc(t->bucket_count, sizeof *t->buckets));
    for (int b = 0; b < t->block_index; b++) {
        char* p = t->blocks[b].start;
        for (int i = 0; i < t->blocks[b].count; i++, p += t->record_size) {
            RecordHeader* r = reinterpret_cast<RecordHeader*>(p);
            RecordHeader** head = &t->buckets[r->hash % t->bucket_count];
            r->chain = *head;
            *head = r;
        }
    }
}

bool bucket_used(HashTable* t, uint32_t i)
{
    return t->compact ? t->references[i] != 0 : t->buckets[i] != nullptr;
}

void print_statistics(HashTable* t)
{
    int used = 0;
    int runs = 0;
    bool prev = t->bucket_count > 0 && bucket_used(t, t->bucket_count - 1);
    for (uint32_t i = 0; i < t->bucket_count; i++) {
        bool here = bucket_used(t, i);
        if (here) {
            used++;
            if (!prev)
                runs++;
        }
        prev = here;
    }
    int64_t block_bytes = static_cast<int64_t>(t->allocated) * t->record_size;
    int64_t bucket_bytes = static_cast<int64_t>(t->bucket_count) *
                           (t->compact ? sizeof *t->references : sizeof *t->buckets);
    // A table whose buckets are all in use has no runs: the density is what the
    // floating-point division gives.
    double density = static_cast<double>(used) / static_cast<double>(runs);
    std::printf("%s table: %d+%d+%d (%dK+%dK) items+table+hash, %f density\n", t->name, used,
                static_cast<int>(t->allocated), static_cast<int>(t->bucket_count),
                static_cast<int>(block_bytes / 1024), static_cast<int>(bucket_bytes / 1024),
                density);
}

// table_find's search and entry for each layout; `h` is the key's hash.
int find_fast(HashTable* t, void** record, int enter, const char* key, uint32_t h)
{
    RecordHeader** head = &t->buckets[h % t->bucket_count];
    for (RecordHeader* r = *head; r; r = r->chain) {
        char* p = reinterpret_cast<char*>(r);
        // Keys are mostly pooled strings, found again by the same pointer.
        const char* stored = record_key(t, p);
        if (r->hash == h && (stored == key || std::strcmp(stored, key) == 0)) {
            *record = record_data(t, p);
            return 1;
        }
    }
    if (!enter)
        return 0;

    RecordHeader* r = reinterpret_cast<RecordHeader*>(t->next_free);
    t->next_free += t->record_size;
    t->free_left -= 1;
    char* data = record_data(t, reinterpret_cast<char*>(r));
    std::memcpy(data, *record, t->data_size);
    r->hash = h;
    r->chain = *head;
    *head = r;
    *record = data;
    return 0;
}

int find_compact(HashTable* t, void** record, int enter, const char* key, uint32_t h)
{
    constexpr int kHeader = header_size(true);
    uint32_t* head = &t->references[h % t->bucket_count];
    for (uint32_t n = *head; n;) {
        CompactHeader* r = compact_record(t, n);
        char* data = reinterpret_cast<char*>(r) + kHeader;
        const char* stored;
        std::memcpy(&stored, data, sizeof stored);
        if (r->hash == h && (stored == key || std::strcmp(stored, key) == 0)) {
            *record = data;
            return 1;
        }
        n = r->chain;
    }
    if (!enter)
        return 0;

    const Block& newest = t->blocks[t->block_index];
    uint32_t place = static_cast<uint32_t>(newest.count) - t->free_left;
    CompactHeader* r = reinterpret_cast<CompactHeader*>(t->next_free);
    t->next_free += t->record_size;
    t->free_left -= 1;
    char* data = reinterpret_cast<char*>(r) + kHeader;
    std::memcpy(data, *record, t->data_size);
    r->hash = h;
    r->chain = *head;
    *head = compact_reference(t->block_index, place);
    *record = data;
    return 0;
}

}  // namespace

unsigned table_hash(const char* key) { return hash_key(key); }

HashTable* table_new(int data_size, const char* name, TableGrowth growth)
{
    HashTable* t = static_cast<HashTable*>(std::calloc(1, sizeof(HashTable)));
    t->compact = growth == TableGrowth::compact;
    t->buckets_per_record = t->compact ? 1 : 3;
    t->block_growth = t->compact ? 1 : 2;
    t->data_size = static_cast<uint32_t>(data_size);
    t->header_size = static_cast<uint32_t>(header_size(t->compact));
    t->record_size =
        static_cast<uint32_t>((t->header_size + data_size + kAlign - 1) / kAlign * kAlign);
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
    return t->compact ? find_compact(t, record, enter, key, h)
                      : find_fast(t, record, enter, key, h);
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
            visit(record_data(t, p), closure);
    }
}

void table_free(HashTable* t)
{
    if (!t)
        return;
    if (debug_on(9))
        print_statistics(t);
    std::free(t->buckets);
    std::free(t->references);
    for (int b = 0; b <= t->block_index; b++)
        std::free(t->blocks[b].start);
    std::free(t);
}
