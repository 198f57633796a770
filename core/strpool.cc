// The string pool. The texts are packed one after another into large blocks, which a run
// never frees: every part of the program keeps plain pointers to pooled strings, and a heap
// allocation of its own would cost each short text more than the text itself. The blocks
// are chained through a pointer at their start, so that a process that runs many
// independent inputs (a fuzzer) can free them all at once.
#include "core/strpool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/hash.h"
#include "core/options.h"

namespace {

HashTable* strings;   // records are one pointer: the pooled text, which is also the key
int total_bytes;      // length + 1 of every distinct text pooled
char* last_block;     // the newest block; each begins with a pointer to the one before
char* free_text;      // the unused rest of the block texts are packed into
size_t free_left;     // bytes at free_text
unsigned generation;  // pools ended so far

// Big enough that the block's tail left unused when a text does not fit is a small loss.
constexpr size_t kBlockBytes = 64 * 1024;
// A text this long gets a block of its own, so that it wastes no packing block's rest.
constexpr size_t kOwnBlock = kBlockBytes / 8;

char* new_block(size_t size)
{
    char* block = new char[sizeof(char*) + size];
    std::memcpy(block, &last_block, sizeof(char*));
    last_block = block;
    return block + sizeof(char*);
}

char* text_space(size_t size)
{
    if (size >= kOwnBlock)
        return new_block(size);
    if (free_left < size) {
        free_text = new_block(kBlockBytes);
        free_left = kBlockBytes;
    }
    char* space = free_text;
    free_text += size;
    free_left -= size;
    return space;
}

}  // namespace

const char* newstr(const char* text)
{
    if (!strings)
        strings = table_new(sizeof(const char*), "strings", TableGrowth::compact);
    const char* key = text;
    const char** record = &key;
    if (table_find(strings, &record, 1))
        return *record;

    size_t size = std::strlen(text) + 1;
    if (debug_on(9))
        std::printf("newstr: allocating %d bytes\n", static_cast<int>(size));
    total_bytes += static_cast<int>(size);
    char* copy = text_space(size);
    std::memcpy(copy, text, size);
    // The new record still holds the caller's pointer; the pooled copy replaces it.
    *record = copy;
    return copy;
}

const char* newstr(const char* text, size_t length)
{
    // One reused buffer: the pool copies the text anyway, and this runs on the scanner's
    // hot path.
    static std::string buffer;
    buffer.assign(text, length);
    return newstr(buffer.c_str());
}

void endstrings()
{
    table_free(strings);
    strings = nullptr;
    if (debug_on(9))
        std::printf("%dK in strings\n", total_bytes / 1024);
    // The table is gone: a pool started afresh counts only its own texts.
    total_bytes = 0;
    generation++;
}

unsigned strings_generation() { return generation; }

void strings_release()
{
    endstrings();
    while (last_block) {
        char* block = last_block;
        std::memcpy(&last_block, block, sizeof(char*));
        delete[] block;
    }
    free_text = nullptr;
    free_left = 0;
}
