// The header cache. Entries live in the "hcache" table, keyed by the scanned file's bound
// name, and on one chain that fixes the order in which they are written: entries created
// in this run first, newest first, then the entries loaded from the file in their old
// order. The cache file is replaced whole through a temporary file, so an interrupted save
// leaves the previous cache in place.
#include "analysis/hcache.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/binding.h"
#include "analysis/headers.h"
#include "core/hash.h"
#include "core/list.h"
#include "core/options.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/timestamp.h"
#include "core/variable.h"
#include "platform/platform.h"

namespace {

struct HeaderCacheEntry {
    const char* name;        // the key: the file's bound name, exactly as bound
    TimeStamp time;          // the file's time when it was scanned
    List* includes;          // the names the scan found, in order
    List* hdrscan;           // the patterns the scan used, in order
    int32_t age;             // runs since the entry was last used or refreshed
    HeaderCacheEntry* next;  // next entry in writing order
};

// The longest text a string of the file may hold; the reader refuses longer ones.
constexpr size_t kMaxText = 1023;
// The header line names the unit of the times: "version 2" files hold nanoseconds, and
// the "version 1" files of earlier releases hold seconds. An old file is still read, its
// seconds taken as the start of their second: an entry then matches only a file whose time
// is that whole second, so a file that changed within it is scanned again, never answered
// with an old include list.
constexpr const char* kVersion = "version 2";
constexpr const char* kSecondsVersion = "version 1";

HashTable* hcache = nullptr;
HeaderCacheEntry* chain = nullptr;       // first entry in writing order
HeaderCacheEntry* chain_last = nullptr;  // last one, where loaded entries are appended
const char* cache_file = nullptr;        // bound name of the cache file, once known
int32_t queries = 0;
int32_t hits = 0;

HashTable* hcache_table()
{
    if (!hcache)
        hcache = table_new(sizeof(HeaderCacheEntry), "hcache");
    return hcache;
}

void chain_append(HeaderCacheEntry* e)
{
    e->next = nullptr;
    if (chain_last)
        chain_last->next = e;
    else
        chain = e;
    chain_last = e;
}

void chain_push_front(HeaderCacheEntry* e)
{
    e->next = chain;
    chain = e;
    if (!chain_last)
        chain_last = e;
}

void release_lists(HeaderCacheEntry* e)
{
    list_release(e->includes);
    list_release(e->hdrscan);
    e->includes = e->hdrscan = nullptr;
}

bool same_patterns(List* a, List* b)
{
    for (; a && b; a = a->next, b = b->next)
        if (a->string != b->string && std::strcmp(a->string, b->string) != 0)
            return false;
    return !a && !b;
}

// ---- Reading --------------------------------------------------------------------------

// The cache file, read in blocks of 64 KB: one read brings thousands of the characters the
// parser takes one at a time.
struct Input {
    std::FILE* f;
    char block[64 * 1024];
    size_t at = 0;    // next byte of the block
    size_t have = 0;  // bytes in the block
};

// Makes sure the block holds unread bytes; false at the end of the file.
bool fill(Input* in)
{
    if (in->at < in->have)
        return true;
    in->have = std::fread(in->block, 1, sizeof in->block, in->f);
    in->at = 0;
    return in->have > 0;
}

// The next byte (0 to 255), or EOF at the end.
int next_char(Input* in)
{
    if (!fill(in))
        return EOF;
    return static_cast<unsigned char>(in->block[in->at++]);
}

// A string: blanks, '@', text up to the next unescaped '@' ('#' makes the next character
// literal). False when the file ends first, when something else stands where the '@'
// belongs, or when the text is longer than kMaxText. Texts end at a NUL, as C strings do.
bool read_string(Input* f, std::string* text)
{
    int c;
    do
        c = next_char(f);
    while (c == ' ');
    if (c != '@')
        return false;
    text->clear();
    for (;;) {
        if (!fill(f))
            return false;
        // The run of ordinary characters in the block is taken at once.
        const char* start = f->block + f->at;
        const char* end = f->block + f->have;
        const char* stop = start;
        while (stop < end && *stop != '@' && *stop != '#')
            ++stop;
        size_t length = static_cast<size_t>(stop - start);
        if (text->size() + length > kMaxText)
            return false;
        text->append(start, length);
        f->at += length;
        if (stop == end)
            continue;
        ++f->at;
        if (*stop == '@')
            break;
        c = next_char(f);
        if (c == EOF || text->size() == kMaxText)
            return false;
        text->push_back(static_cast<char>(c));
    }
    text->resize(std::strlen(text->c_str()));
    return true;
}

// A number: blanks, then a run of decimal digits (none gives 0), saturating rather than
// overflowing; the character that ends the run is consumed.
int64_t read_number(Input* f)
{
    int c;
    do
        c = next_char(f);
    while (c == ' ');
    int64_t value = 0;
    for (; c >= '0' && c <= '9'; c = next_char(f)) {
        int digit = c - '0';
        value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
    }
    return value;
}

// Reads `count` strings into a List. A count larger than the file can hold ends at the
// first failed read, since every string takes at least two bytes of the file.
bool read_strings(Input* f, int64_t count, List** out, std::string* text)
{
    for (int64_t i = 0; i < count; ++i) {
        if (!read_string(f, text))
            return false;
        *out = list_add(*out, newstr(text->c_str()), 1);
    }
    return true;
}

// Reads the entries of an opened cache file; false when the file is invalid.
bool read_cache(Input* f, const char* file)
{
    std::string text;
    if (!read_string(f, &text) || (text != kVersion && text != kSecondsVersion) ||
        next_char(f) != '\n')
        return false;
    const bool seconds = text == kSecondsVersion;

    for (;;) {
        // The entries end where no path can be read, which is normally the end of the file.
        if (!read_string(f, &text)) {
            if (debug_on(6))
                std::printf("hcache read from file %s\n", file);
            return true;
        }

        HeaderCacheEntry entry{};
        entry.name = newstr(text.c_str());
        entry.time = read_number(f);
        if (seconds)
            entry.time = timestamp_from_seconds(entry.time);
        int64_t age = read_number(f);
        entry.age = age >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(age + 1);

        bool ok = read_strings(f, read_number(f), &entry.includes, &text) &&
                  read_strings(f, read_number(f), &entry.hdrscan, &text);
        if (ok) {
            int c;
            do
                c = next_char(f);
            while (c == ' ');
            ok = c == '\n';
        }
        if (!ok) {
            release_lists(&entry);
            return false;
        }

        HeaderCacheEntry* stored = &entry;
        if (table_find(hcache, &stored, 1)) {
            std::printf("kiv: can't insert header cache item, bailing on %s\n", file);
            release_lists(&entry);
            return false;
        }
        chain_append(stored);
    }
}

// ---- Writing --------------------------------------------------------------------------

// The file's text is made in memory: it is compared with what was read before a byte of
// it is written.
void write_string(std::string* f, const char* s)
{
    f->push_back('@');
    for (; *s; ++s) {
        if (*s == '@' || *s == '#')
            f->push_back('#');
        f->push_back(*s);
    }
    f->append("@ ");
}

void write_number(std::string* f, long long n)
{
    f->append(std::to_string(n));
    f->push_back(' ');
}

void write_strings(std::string* f, List* l)
{
    write_number(f, list_count(l));
    for (; l; l = l->next)
        write_string(f, l->string);
}

bool fits_reader(List* l)
{
    for (; l; l = l->next)
        if (std::strlen(l->string) > kMaxText)
            return false;
    return true;
}

// The reader refuses texts longer than kMaxText, so writing one would end the next load
// there and lose every entry after it; such an entry is left out instead, and its file
// simply scanned again next time.
bool writable(const HeaderCacheEntry* e)
{
    return std::strlen(e->name) <= kMaxText && fits_reader(e->includes) && fits_reader(e->hdrscan);
}

void write_entry(std::string* f, const HeaderCacheEntry* e)
{
    // Times are written in full; one before 1970 is written as 0, which no scanned file
    // has, because the reader takes no sign: the entry is just out of date next time.
    long long time = e->time < 0 ? 0 : static_cast<long long>(e->time);
    write_string(f, e->name);
    write_number(f, time);
    write_number(f, e->age);
    write_strings(f, e->includes);
    write_strings(f, e->hdrscan);
    f->push_back('\n');
}

// A temporary file beside `file`, named for this process so that no other writer can be
// using it. A file of that name is left from a dead process that had our id (this one
// removes its own on every path): it is removed, never written through, and the name made
// afresh, so that leftovers never stop the cache from being saved.
std::FILE* create_temporary(const char* file, std::string* name)
{
    *name = std::string(file) + ".tmp" + std::to_string(platform_process_id());
    if (std::FILE* f = platform_create_new_file(name->c_str()))
        return f;
    std::remove(name->c_str());
    return platform_create_new_file(name->c_str());
}

void warn_not_saved(const char* file)
{
    std::printf("kiv: warning: the cache could not be saved: %s\n", file);
}

// Where the text of a save goes: written to `f`, or compared with the file read through
// `in` (`same` false from the first difference on).
struct Output {
    std::FILE* f;
    Input* in;
    bool same = true;
};

bool put(Output* out, const std::string& piece)
{
    if (out->f)
        return std::fwrite(piece.data(), 1, piece.size(), out->f) == piece.size();
    Input* in = out->in;
    for (size_t done = 0; out->same && done < piece.size();) {
        if (!fill(in)) {
            out->same = false;
            break;
        }
        size_t n = std::min(piece.size() - done, in->have - in->at);
        out->same = std::memcmp(in->block + in->at, piece.data() + done, n) == 0;
        in->at += n;
        done += n;
    }
    return out->same;
}

// The text of the cache, version line and every entry kept, in writing order, piece by
// piece to `out`; false when a piece could not be written or differs.
bool each_piece(Output* out, int max_age, int* written)
{
    *written = 0;
    if (!put(out, std::string("@") + kVersion + "@\n"))
        return false;
    std::string piece;
    for (HeaderCacheEntry* e = chain; e; e = e->next) {
        if (max_age == 0)
            e->age = 0;
        else if (e->age > max_age)
            continue;
        if (!writable(e))
            continue;
        piece.clear();
        write_entry(&piece, e);
        if (!put(out, piece))
            return false;
        ++*written;
    }
    return true;
}

// Whether `file` holds exactly the text a save would write.
bool cache_unchanged(const char* file, int max_age, int* written)
{
    std::FILE* f = std::fopen(file, "rb");
    if (!f)
        return false;
    Input* in = new Input;
    in->f = f;
    Output out{nullptr, in};
    bool same = each_piece(&out, max_age, written) && next_char(in) == EOF;
    delete in;
    std::fclose(f);
    return same;
}

}  // namespace

const char* header_cache_file()
{
    if (cache_file)
        return cache_file;
    List* var = variable_get("HCACHEFILE");
    if (!var)
        return nullptr;
    Target* t = find_target(var->string);
    bind_target(t);
    cache_file = t->bound_name;
    return cache_file;
}

int header_cache_max_age()
{
    List* var = variable_get("HCACHEMAXAGE");
    if (!var)
        return 100;
    const char* s = var->string;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    long long value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10 + (*s - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return negative ? 0 : static_cast<int>(value);
}

void header_cache_load()
{
    hcache_table();
    const char* file = header_cache_file();
    if (!file)
        return;
    std::FILE* f = std::fopen(file, "rb");
    if (!f)
        return;
    Input* in = new Input;
    in->f = f;
    if (!read_cache(in, file))
        std::printf("kiv: warning: the cache was invalid: %s\n", file);
    delete in;
    std::fclose(f);
}

List* cached_header_scan(Target* t, List* patterns)
{
    ++queries;
    HeaderCacheEntry probe{};
    probe.name = t->bound_name;
    HeaderCacheEntry* e = &probe;
    if (table_find(hcache_table(), &e, 0)) {
        if (e->time == t->time && same_patterns(e->hdrscan, patterns)) {
            if (debug_on(6))
                std::printf("using header cache for %s\n", t->bound_name);
            ++hits;
            e->age = 0;
            return list_dup(nullptr, e->includes);
        }
        if (debug_on(6))
            std::printf("header cache out of date for %s\n", t->bound_name);
        release_lists(e);
    } else {
        e = &probe;
        table_find(hcache, &e, 1);
        e->name = newstr(t->bound_name);
        chain_push_front(e);
    }

    List* found = scan_file_for_headers(t->bound_name, patterns);
    e->time = t->time;
    e->age = 0;
    e->includes = list_dup(nullptr, found);
    e->hdrscan = list_dup(nullptr, patterns);
    return found;
}

void header_cache_save()
{
    if (!hcache)
        return;
    const char* file = header_cache_file();
    if (!file)
        return;

    // A run that found every file as the cache had it (a build with nothing to do) would
    // write the very bytes the file holds: the text is first only compared with the file,
    // piece by piece, and written (made again, into a temporary file) at a difference.
    int max_age = header_cache_max_age();
    int written = 0;
    if (!cache_unchanged(file, max_age, &written)) {
        std::string temporary;
        std::FILE* f = create_temporary(file, &temporary);
        if (!f) {
            warn_not_saved(file);
            return;
        }
        Output out{f, nullptr};
        bool ok = each_piece(&out, max_age, &written);
        ok = std::fflush(f) == 0 && !std::ferror(f) && ok;
        ok = std::fclose(f) == 0 && ok;
        if (!ok || !platform_replace_file(temporary.c_str(), file)) {
            std::remove(temporary.c_str());
            warn_not_saved(file);
            return;
        }
    }

    if (debug_on(6))
        std::printf("hcache written to %s.\t %d dependencies, %.0f%% hit rate\n", file, written,
                    queries ? hits * 100.0 / queries : 0.0);
}

void header_cache_done()
{
    for (HeaderCacheEntry* e = chain; e; e = e->next) {
        release_lists(e);
    }
    if (hcache)
        table_free(hcache);
    hcache = nullptr;
    chain = chain_last = nullptr;
    cache_file = nullptr;
    queries = hits = 0;
}
