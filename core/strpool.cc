// The string pool. Each distinct text gets its own exact-size allocation, which a run never
// frees: every part of the program keeps plain pointers to pooled strings. The allocations
// are chained through a pointer in front of each text, so that a process that runs many
// independent inputs (a fuzzer) can free them all at once.
#include "core/strpool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/hash.h"
#include "core/options.h"

namespace {

HashTable* strings;  // records are one pointer: the pooled text, which is also the key
int total_bytes;     // length + 1 of every distinct text pooled
char* last_text;     // the newest allocation; each begins with a pointer to the one before

}  // namespace

const char* newstr(const char* text)
{
    if (!strings)
        strings = table_new(sizeof(const char*), "strings");
    const char* key = text;
    const char** record = &key;
    if (table_find(strings, &record, 1))
        return *record;

    size_t size = std::strlen(text) + 1;
    if (debug_on(9))
        std::printf("newstr: allocating %d bytes\n", static_cast<int>(size));
    total_bytes += static_cast<int>(size);
    char* block = new char[sizeof(char*) + size];
    std::memcpy(block, &last_text, sizeof(char*));
    last_text = block;
    char* copy = block + sizeof(char*);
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
}

void strings_release()
{
    endstrings();
    while (last_text) {
        char* block = last_text;
        std::memcpy(&last_text, block, sizeof(char*));
        delete[] block;
    }
}
