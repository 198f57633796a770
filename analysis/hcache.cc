// The header cache. Entries live in the "hcache" table, keyed by the scanned file's bound
// name, and on one chain that fixes the order in which they are written: entries created
// in this run first, newest first, then the entries loaded from the file in their old
// order. The cache file is replaced whole through a temporary file, so an interrupted save
// leaves the previous cache in place.
#include "analysis/hcache.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/binding.h"
#include "analysis/headers.h"
#include "core/filebytes.h"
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
    const char** includes;   // the names the scan found, in order, ending at nullptr
    List* hdrscan;           // the patterns the scan used, in order; in pattern_lists
    int32_t age;             // runs since the entry was last used or refreshed
    bool as_read;            // loaded, and its lists not replaced since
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

// The include names of the entries, each entry's a run of pooled strings ending at nullptr,
// carved out of blocks. An entry holds them for the whole run, and a List would take three
// pointers a name: the query hands out a List made afresh, which lasts until the next one.
class NameRuns {
  public:
    // A run of `names` that ends at nullptr; nullptr when there are none.
    const char** keep(const std::vector<const char*>& names)
    {
        if (names.empty())
            return nullptr;
        size_t size = names.size() + 1;
        // A run too long for a block gets one of its own; the current block goes on.
        if (size > kBlock)
            return fill(carve(size), names);
        if (size > left_) {
            current_ = carve(kBlock);
            left_ = kBlock;
        }
        const char** run = current_;
        current_ += size;
        left_ -= size;
        return fill(run, names);
    }

    void clear()
    {
        blocks_.clear();
        current_ = nullptr;
        left_ = 0;
    }

  private:
    static constexpr size_t kBlock = 8192;

    const char** carve(size_t size)
    {
        blocks_.emplace_back(new const char*[size]);
        return blocks_.back().get();
    }

    static const char** fill(const char** run, const std::vector<const char*>& names)
    {
        std::copy(names.begin(), names.end(), run);
        run[names.size()] = nullptr;
        return run;
    }

    std::vector<std::unique_ptr<const char*[]>> blocks_;
    const char** current_ = nullptr;
    size_t left_ = 0;  // slots after current_ in its block
};

HashTable* hcache = nullptr;
NameRuns name_runs;
// The pattern Lists of the entries, owned here. Every entry of a tree nearly always holds
// the same patterns, so an entry shares the List last made when it holds the same ones.
std::vector<List*> pattern_lists;
List* handed_out = nullptr;              // the List the last query returned
HeaderCacheEntry* chain = nullptr;       // first entry in writing order
HeaderCacheEntry* chain_last = nullptr;  // last one, where loaded entries are appended
const char* cache_file = nullptr;        // bound name of the cache file, once known
int32_t queries = 0;
int32_t hits = 0;
// Whether every byte of the cache file was exactly what a save writes, its entries all at
// age 0 and none before them in the table. The text a save would make is then the file as
// read as long as every entry is as read and at age 0. Only the size and digest of those
// bytes are kept: the file itself would stay in memory for the whole run just to be
// compared with at the end.
bool file_is_canonical = false;
uint64_t file_size_as_read = 0;
uint64_t file_digest_as_read = 0;

HashTable* hcache_table()
{
    if (!hcache)
        hcache = table_new(sizeof(HeaderCacheEntry), "hcache", TableGrowth::compact);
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

// The include names and the patterns stay where they are until the cache is done.
void release_lists(HeaderCacheEntry* e)
{
    e->hdrscan = nullptr;
    e->includes = nullptr;
}

bool same_names(List* l, const std::vector<const char*>& names)
{
    for (const char* name : names) {
        if (!l || (l->string != name && std::strcmp(l->string, name) != 0))
            return false;
        l = l->next;
    }
    return !l;
}

// `names` as a List of pattern_lists.
List* shared_patterns(const std::vector<const char*>& names)
{
    if (names.empty())
        return nullptr;
    if (!pattern_lists.empty() && same_names(pattern_lists.back(), names))
        return pattern_lists.back();
    List* l = nullptr;
    for (const char* name : names)
        l = list_add_untraced(l, name);
    pattern_lists.push_back(l);
    return l;
}

bool same_patterns(List* a, List* b)
{
    for (; a && b; a = a->next, b = b->next)
        if (a->string != b->string && std::strcmp(a->string, b->string) != 0)
            return false;
    return !a && !b;
}

// A 64-bit digest of a run of bytes fed in pieces of any size. The bytes go 32 at a time
// through four lanes, each word multiplied, rotated and multiplied again, so that a step
// costs a few instructions per word and every input bit reaches every bit of its lane;
// the lanes, the tail and the size are folded together at the end. The digest never
// leaves the process, so the host's byte order does not matter. A changed file that keeps
// both its size and its digest is left to chance at about 2^-64.
class Digest {
  public:
    void add(const char* data, size_t size)
    {
        size_ += size;
        if (buffered_) {
            size_t take = std::min(size, kStripe - buffered_);
            std::memcpy(buffer_ + buffered_, data, take);
            buffered_ += take;
            data += take;
            size -= take;
            if (buffered_ < kStripe)
                return;
            stripe(buffer_);
            buffered_ = 0;
        }
        for (; size >= kStripe; data += kStripe, size -= kStripe)
            stripe(data);
        std::memcpy(buffer_, data, size);
        buffered_ = size;
    }

    uint64_t value() const
    {
        uint64_t h = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
                     std::rotl(lanes_[3], 18);
        for (uint64_t lane : lanes_)
            h = (h ^ round(0, lane)) * kPrime1 + kPrime4;
        h += size_;
        size_t i = 0;
        for (; i + 8 <= buffered_; i += 8)
            h = std::rotl(h ^ round(0, load(buffer_ + i)), 27) * kPrime1 + kPrime4;
        for (; i < buffered_; ++i)
            h = std::rotl(h ^ (static_cast<unsigned char>(buffer_[i]) * kPrime5), 11) * kPrime1;
        h ^= h >> 33;
        h *= kPrime2;
        h ^= h >> 29;
        h *= kPrime3;
        return h ^ (h >> 32);
    }

    uint64_t size() const { return size_; }

  private:
    static constexpr size_t kStripe = 32;
    static constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87u;
    static constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
    static constexpr uint64_t kPrime3 = 0x165667B19E3779F9u;
    static constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63u;
    static constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5u;

    static uint64_t load(const char* p)
    {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }

    static uint64_t round(uint64_t lane, uint64_t word)
    {
        return std::rotl(lane + word * kPrime2, 31) * kPrime1;
    }

    void stripe(const char* p)
    {
        for (int i = 0; i < 4; ++i)
            lanes_[i] = round(lanes_[i], load(p + 8 * i));
    }

    uint64_t lanes_[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    char buffer_[kStripe];
    size_t buffered_ = 0;
    uint64_t size_ = 0;
};

// ---- Reading --------------------------------------------------------------------------

// The cache file's bytes, whole (mapped where the system allows): the parser finds the
// previous entry's patterns by where they lie in the file. The parser also notes whether
// each byte is where and as the writer puts it: a run that changes nothing then knows its
// text is the file's without making it.
struct Input {
    const char* start;      // the file's first byte
    const char* at;         // next unread byte
    const char* end;        // the end of the file's bytes
    bool whole;             // false when the file could not be read to its end
    bool canonical = true;  // everything read so far is exactly what a save writes
};

Input input_of(std::string_view bytes, bool whole)
{
    return Input{bytes.data(), bytes.data(), bytes.data() + bytes.size(), whole};
}

// Whether unread bytes are left; false at the end of the file.
inline bool fill(Input* in) { return in->at != in->end; }

// The next byte (0 to 255), or EOF at the end.
inline int next_char(Input* in)
{
    if (!fill(in))
        return EOF;
    return static_cast<unsigned char>(*in->at++);
}

int count_blanks(Input* in, int blanks)
{
    int c;
    int run = 0;
    while ((c = next_char(in)) == ' ')
        ++run;
    if (run != blanks)
        in->canonical = false;
    return c;
}

// The first character after a run of blanks; the writer puts `blanks` (0 or 1) there,
// which the block mostly shows at once.
inline int after_blanks(Input* in, int blanks)
{
    const char* p = in->at;
    if (in->end - p > blanks && (blanks == 0 || p[0] == ' ') && p[blanks] != ' ') {
        in->at = p + blanks + 1;
        return static_cast<unsigned char>(p[blanks]);
    }
    return count_blanks(in, blanks);
}

// A string: blanks, '@', text up to the next unescaped '@' ('#' makes the next character
// literal), as `*out`. False when the file ends first, when something else stands where
// the '@' belongs, or when the text is longer than kMaxText. Texts end at a NUL, as C
// strings do. `*out` is the text in the file's bytes when it holds no escape, else in
// `*text`, which the next read may change.
bool read_text(Input* f, std::string* text, std::string_view* out);

bool read_string(Input* f, std::string* text, int blanks, std::string_view* out)
{
    return after_blanks(f, blanks) == '@' && read_text(f, text, out);
}

// The rest of a string once its opening '@' is read.
bool read_text(Input* f, std::string* text, std::string_view* out)
{
    if (!fill(f))
        return false;
    const char* close =
        static_cast<const char*>(std::memchr(f->at, '@', static_cast<size_t>(f->end - f->at)));
    if (close && !std::memchr(f->at, '#', static_cast<size_t>(close - f->at))) {
        size_t length = static_cast<size_t>(close - f->at);
        if (length > kMaxText)
            return false;
        if (const void* nul = std::memchr(f->at, '\0', length)) {
            f->canonical = false;
            length = static_cast<size_t>(static_cast<const char*>(nul) - f->at);
        }
        *out = std::string_view(f->at, length);
        f->at = close + 1;
        return true;
    }
    text->clear();
    for (;;) {
        if (!fill(f))
            return false;
        // The run of ordinary characters is taken at once.
        const char* start = f->at;
        const char* end = f->end;
        size_t left = static_cast<size_t>(end - start);
        const char* stop = static_cast<const char*>(std::memchr(start, '@', left));
        if (!stop)
            stop = end;
        if (const void* hash = std::memchr(start, '#', static_cast<size_t>(stop - start)))
            stop = static_cast<const char*>(hash);
        size_t length = static_cast<size_t>(stop - start);
        if (text->size() + length > kMaxText)
            return false;
        text->append(start, length);
        f->at = stop;
        if (stop == end)
            continue;
        ++f->at;
        if (*stop == '@')
            break;
        int c = next_char(f);
        if (c == EOF || text->size() == kMaxText)
            return false;
        // The writer escapes only these two.
        if (c != '@' && c != '#')
            f->canonical = false;
        text->push_back(static_cast<char>(c));
    }
    size_t length = std::strlen(text->c_str());
    if (length != text->size()) {
        f->canonical = false;
        text->resize(length);
    }
    *out = *text;
    return true;
}

// The strings pooled during one load, found by their text: an include name recurs in
// many entries, and finding it here costs less than pooling it again.
class Interned {
  public:
    const char* pool(std::string_view text)
    {
        uint32_t h = hash(text);
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (!slot.string) {
                const char* pooled = newstr(text.data(), text.size());
                slot = {pooled, h, text.size()};
                if (++used_ * 2 > slots_.size())
                    grow();
                return pooled;
            }
            if (slot.hash == h && slot.length == text.size() &&
                !std::memcmp(slot.string, text.data(), text.size()))
                return slot.string;
        }
    }

  private:
    struct Slot {
        const char* string;  // pooled, or nullptr for a free slot
        uint32_t hash;
        size_t length;
    };

    static uint32_t hash(std::string_view text)
    {
        uint64_t h = 0x9E3779B97F4A7C15u ^ text.size();
        size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, text.data() + i, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15u;
            h ^= h >> 29;
        }
        uint64_t w = 0;
        std::memcpy(&w, text.data() + i, text.size() - i);
        h = (h ^ w) * 0x9E3779B97F4A7C15u;
        return static_cast<uint32_t>(h ^ (h >> 32));
    }

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.string)
                continue;
            size_t i = slot.hash & (slots_.size() - 1);
            while (slots_[i].string)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_ = std::vector<Slot>(4096);
    size_t used_ = 0;
};

// A number: blanks, then a run of decimal digits (none gives 0), saturating rather than
// overflowing; the character that ends the run is consumed.
int64_t read_number(Input* f, int blanks)
{
    int c = after_blanks(f, blanks);
    // Below this, no digit can take the value past INT64_MAX.
    constexpr int64_t kSafe = (INT64_MAX - 9) / 10;
    const int first = c;
    int64_t value = 0;
    int64_t digits = 0;
    // The digits are taken from the bytes as they stand; `c` is the first one, already read.
    if (c >= '0' && c <= '9') {
        const char* p = f->at - 1;
        for (; p != f->end && *p >= '0' && *p <= '9'; ++p, ++digits) {
            int digit = *p - '0';
            if (value <= kSafe) {
                value = value * 10 + digit;
            } else if (value > (INT64_MAX - digit) / 10) {
                // Too big to be written back as it stands.
                value = INT64_MAX;
                f->canonical = false;
            } else {
                value = value * 10 + digit;
            }
        }
        f->at = p;
        c = next_char(f);
    }
    // The writer puts no leading zero and ends every number with a blank.
    if (digits == 0 || (first == '0' && digits > 1) || c != ' ')
        f->canonical = false;
    return value;
}

// Reads `count` strings into a List, the first after `blanks` blanks. A count larger than
// the file can hold ends at the first failed read, since every string takes at least two
// bytes of the file. Texts equal to the same element of `like` share its pooled string:
// every entry holds the same patterns, and a comparison is cheaper than pooling again.
// Where the bytes of each string of the last entry's patterns lie in the file (after the
// opening '@', the closing one included): the same bytes again are the same text, which
// then needs no reading.
using Spans = std::vector<std::pair<size_t, size_t>>;

bool read_strings(Input* f, int64_t count, int blanks, List* like, std::vector<const char*>* out,
                  std::string* text, Interned* interned, Spans* spans = nullptr)
{
    out->clear();
    std::string_view s;
    for (int64_t i = 0; i < count; ++i) {
        if (after_blanks(f, i ? 1 : blanks) != '@')
            return false;
        const char* pooled = nullptr;
        size_t start = static_cast<size_t>(f->at - f->start);
        size_t index = static_cast<size_t>(i);
        if (spans && like && index < spans->size()) {
            auto [offset, length] = (*spans)[index];
            if (static_cast<size_t>(f->end - f->at) >= length &&
                !std::memcmp(f->at, f->start + offset, length)) {
                f->at += length;
                pooled = like->string;
            }
        }
        if (!pooled) {
            if (!read_text(f, text, &s))
                return false;
            pooled = like && s == like->string ? like->string : interned->pool(s);
            if (spans) {
                std::pair<size_t, size_t> span{start, f->at - f->start - start};
                if (index < spans->size())
                    (*spans)[index] = span;
                else
                    spans->push_back(span);
            }
        }
        // The memory trace shows every name an entry keeps, as it did when each was a node.
        if (debug_on(9))
            std::printf("list > %s <\n", pooled);
        out->push_back(pooled);
        if (like)
            like = like->next;
    }
    return true;
}

// Reads the entries of an opened cache file; false when the file is invalid.
bool read_cache(Input* f, const char* file)
{
    std::string text;
    std::string_view s;
    if (!read_string(f, &text, 0, &s) || (s != kVersion && s != kSecondsVersion) ||
        next_char(f) != '\n')
        return false;
    const bool seconds = s == kSecondsVersion;
    if (seconds)
        f->canonical = false;

    List* patterns = nullptr;  // the previous entry's
    Spans spans;
    std::vector<const char*> names;
    Interned interned;
    for (;;) {
        // The entries end where no path can be read, which is normally the end of the file.
        bool at_end = !fill(f);
        if (at_end || !read_string(f, &text, 0, &s)) {
            if (!at_end || !f->whole)
                f->canonical = false;
            if (debug_on(6))
                std::printf("hcache read from file %s\n", file);
            return true;
        }

        HeaderCacheEntry entry{};
        entry.name = newstr(s.data(), s.size());
        entry.time = read_number(f, 1);
        if (seconds)
            entry.time = timestamp_from_seconds(entry.time);
        int64_t age = read_number(f, 0);
        entry.age = age >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(age + 1);
        // Written back, an entry that was not used would be a run older.
        if (age != 0)
            f->canonical = false;
        entry.as_read = true;

        int64_t includes = read_number(f, 0);
        bool ok = read_strings(f, includes, 0, nullptr, &names, &text, &interned);
        if (ok) {
            entry.includes = name_runs.keep(names);
            int64_t count = read_number(f, includes ? 1 : 0);
            ok = read_strings(f, count, 0, patterns, &names, &text, &interned, &spans) &&
                 after_blanks(f, count ? 1 : 0) == '\n';
            entry.hdrscan = shared_patterns(names);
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
        patterns = stored->hdrscan;
    }
}

// ---- Writing --------------------------------------------------------------------------

// The file's text is made in memory: it is compared with what was read before a byte of
// it is written.
// The text is megabytes on a large tree and made whenever one entry changed: runs of
// plain characters are appended whole, and only '@' and '#' are looked at one by one.
void write_string(std::string* f, const char* s)
{
    f->push_back('@');
    for (;;) {
        size_t plain = std::strcspn(s, "@#");
        f->append(s, plain);
        s += plain;
        if (!*s)
            break;
        f->push_back('#');
        f->push_back(*s++);
    }
    f->append("@ ");
}

void write_number(std::string* f, long long n)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    *end++ = ' ';
    f->append(digits, static_cast<size_t>(end - digits));
}

void write_strings(std::string* f, List* l)
{
    write_number(f, list_count(l));
    for (; l; l = l->next)
        write_string(f, l->string);
}

void write_strings(std::string* f, const char* const* run)
{
    long long count = 0;
    for (const char* const* p = run; p && *p; ++p)
        ++count;
    write_number(f, count);
    for (; count; --count)
        write_string(f, *run++);
}

bool fits_reader(List* l)
{
    for (; l; l = l->next)
        if (std::strlen(l->string) > kMaxText)
            return false;
    return true;
}

bool fits_reader(const char* const* run)
{
    for (; run && *run; ++run)
        if (std::strlen(*run) > kMaxText)
            return false;
    return true;
}

// The names of a run as a List handed out until the next query, whose nodes it then reuses.
List* hand_out(const char* const* run)
{
    list_release(handed_out);
    handed_out = nullptr;
    for (; run && *run; ++run)
        handed_out = list_add_untraced(handed_out, *run);
    return handed_out;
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
        size_t n = std::min(piece.size() - done, static_cast<size_t>(in->end - in->at));
        out->same = std::memcmp(in->at, piece.data() + done, n) == 0;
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

// Whether the text a save would write is known without making it: the file was read as
// the writer puts it and every entry is still as read and at age 0 (or HCACHEMAXAGE is 0,
// which writes every age as 0). The ages are then set as each_piece would set them.
bool text_is_as_read(int max_age, int* written)
{
    if (!file_is_canonical)
        return false;
    int count = 0;
    for (HeaderCacheEntry* e = chain; e; e = e->next, ++count)
        if (!e->as_read || (e->age != 0 && max_age != 0))
            return false;
    if (max_age == 0)
        for (HeaderCacheEntry* e = chain; e; e = e->next)
            e->age = 0;
    *written = count;
    return true;
}

// Whether `file` holds exactly the bytes it held when it was read.
bool file_holds_as_read(const char* file)
{
    std::FILE* f = std::fopen(file, "rb");
    if (!f)
        return false;
    // Read a block at a time: this runs when the run's memory is at its largest, and the
    // file's pages, mapped, would add to it.
    static char block[65536];
    Digest digest;
    bool same = true;
    for (;;) {
        size_t got = std::fread(block, 1, sizeof block, f);
        if (got == 0) {
            same = !std::ferror(f);
            break;
        }
        digest.add(block, got);
        if (digest.size() > file_size_as_read) {
            same = false;
            break;
        }
    }
    std::fclose(f);
    return same && digest.size() == file_size_as_read && digest.value() == file_digest_as_read;
}

// Whether `file` holds exactly the text a save would write.
bool cache_unchanged(const char* file, int max_age, int* written)
{
    std::FILE* f = std::fopen(file, "rb");
    if (!f)
        return false;
    FileBytes bytes;
    bool whole = bytes.load(f);
    std::fclose(f);
    Input in = input_of(bytes.view(), whole);
    Output out{nullptr, &in};
    return whole && each_piece(&out, max_age, written) && next_char(&in) == EOF;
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
    header_scan_reset();
    hcache_table();
    const char* file = header_cache_file();
    if (!file)
        return;
    std::FILE* f = std::fopen(file, "rb");
    if (!f)
        return;
    FileBytes bytes;
    bool whole = bytes.load(f);
    std::fclose(f);
    Input in = input_of(bytes.view(), whole);
    // Entries already in the table would be written too: the text is no longer the file's.
    bool first = chain == nullptr;
    bool valid = read_cache(&in, file);
    if (!valid)
        std::printf("kiv: warning: the cache was invalid: %s\n", file);
    file_is_canonical = valid && first && in.canonical;
    if (file_is_canonical) {
        Digest digest;
        digest.add(bytes.view().data(), bytes.view().size());
        file_size_as_read = digest.size();
        file_digest_as_read = digest.value();
    }
}

List* cached_header_scan(Target* t, List* patterns)
{
    return list_dup(nullptr, cached_header_names(t, patterns));
}

List* cached_header_names(Target* t, List* patterns)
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
            return hand_out(e->includes);
        }
        if (debug_on(6))
            std::printf("header cache out of date for %s\n", t->bound_name);
        release_lists(e);
        e->as_read = false;
    } else {
        e = &probe;
        table_find(hcache, &e, 1);
        e->name = newstr(t->bound_name);
        chain_push_front(e);
    }

    List* found = scan_file_for_headers(t->bound_name, patterns);
    std::vector<const char*> names;
    for (List* l = found; l; l = l->next)
        names.push_back(l->string);
    e->includes = name_runs.keep(names);
    names.clear();
    for (List* l = patterns; l; l = l->next) {
        if (debug_on(9))
            std::printf("list > %s <\n", l->string);
        names.push_back(l->string);
    }
    e->hdrscan = shared_patterns(names);
    e->time = t->time;
    e->age = 0;
    list_release(handed_out);
    handed_out = found;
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
    // and written (made again, into a temporary file) at a difference. When the text is
    // known to be what was read, that is compared as it stands; else it is made piece by
    // piece and compared as it is made.
    int max_age = header_cache_max_age();
    int written = 0;
    bool unchanged = text_is_as_read(max_age, &written) ? file_holds_as_read(file)
                                                        : cache_unchanged(file, max_age, &written);
    if (!unchanged) {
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
    header_scan_reset();
    for (HeaderCacheEntry* e = chain; e; e = e->next) {
        release_lists(e);
    }
    if (hcache)
        table_free(hcache);
    hcache = nullptr;
    name_runs.clear();
    for (List* l : pattern_lists)
        list_release(l);
    pattern_lists.clear();
    list_release(handed_out);
    handed_out = nullptr;
    chain = chain_last = nullptr;
    cache_file = nullptr;
    queries = hits = 0;
    file_is_canonical = false;
    file_size_as_read = file_digest_as_read = 0;
}
