// The build log. The file is a header line and then one record per line, appended as the
// build goes and flushed at once, so that a run killed at any moment loses at most the
// line being written. A record is
//
//     cccccccc k hhhhhhhhhhhhhhhh name
//
// with k "s" (started) or "d" (done), h the command hash in hex (zeros for "s") and c the
// 32-bit FNV-1a of everything after it, in hex. The name is the file's key: its bound name
// made absolute and folded (and case-folded where the file system folds case), so that
// runs started in different directories of one tree agree on every file. Relative names,
// which no run writes, are never looked up: such files are judged by their times alone. The reader
// takes the last record of every name and skips any line that is not a whole record whose check
// matches, so a torn last line, or garbage anywhere, is never taken for a record. Before appending,
// a run ends a torn line with a line feed, so its own first record is never glued to it.
//
// The records of a file replace each other, so the log is rewritten (through a temporary
// file and a rename) when it holds many more records than entries. The lock file beside the
// log, "<log>.lock", is locked for the whole run and holds the holder's process id.
#include "analysis/buildlog.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/binding.h"
#include "core/filebytes.h"
#include "core/interrupt.h"
#include "core/list.h"
#include "core/options.h"
#include "core/pathname.h"
#include "core/target.h"
#include "core/variable.h"
#include "execution/command.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view kHeader = "# orvy build log 1\n";
constexpr size_t kPrefix = 28;  // "cccccccc k hhhhhhhhhhhhhhhh "

// A log is compacted once it holds at least this many records and three times as many as
// entries: often enough to stay small, rarely enough that rewriting costs nothing.
constexpr size_t kCompactRecords = 1000;

// One for nearly every file of a tree: the small fields go last, where they share a word.
struct Entry {
    std::string_view name;  // in read_names, or in added_names when first seen in this run
    uint64_t hash;          // with done: the hash of the commands it was built with
    const Target* by;       // with started in this run: the target whose commands write it
    uint32_t name_hash;     // where the index looks for it first: an index has fewer slots
    LogState state;
};

// In first-seen order, so that a rewritten log keeps the order of the old one. A deque never
// moves its elements, so the index points at them.
std::deque<Entry> entries;
// The index: open addressing with linear probing, a power of two slots, at most half of
// them used. A log holds an entry for nearly every file of the tree, and one heap node per
// entry, as a node-based map has, cost more than the lookups themselves.
std::vector<Entry*> slots;
// The names of the entries read, back to back: each name stands in the log once per
// record, after a prefix, and the log's pages, mapped or read, would count for the whole
// run. A run keeps the names only.
std::string read_names;
std::deque<std::string> added_names;  // of the entries the log did not hold
size_t records = 0;                   // records in the file, replaced ones included

bool is_open = false;      // entries come from the log of this run
std::FILE* out = nullptr;  // appending; nullptr when nothing is written (-n)
LockHandle lock_handle = 0;
bool locked = false;
bool waited = false;
std::string current_directory;  // of this run, read once: every key is made against it
std::string key_prefix;         // what a plain relative name is appended to, to make its key
// The lock files' generations when the run started, by key (buildlog_note_locks).
std::vector<std::pair<std::string, uint64_t>> generations_at_start;

// Whether `name` is relative and has nothing to fold: no root or drive, no empty, "." or
// ".." component, and no separator but the style's own. Made absolute, such a name is the
// folded current directory, a separator where it needs one, and the name as it stands.
bool is_plain_relative(std::string_view name, const PathStyle& style)
{
    if (name.empty() || (style.drives && name.size() >= 2 && name[1] == ':'))
        return false;
    // The one separator that is not the style's own, where both separate.
    if (style.backslash && name.find(style.separator == '/' ? '\\' : '/') != name.npos)
        return false;
    for (size_t start = 0;;) {
        const size_t end = name.find(style.separator, start);
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == name.npos)
            return true;
        start = end + 1;
    }
}

// Called once the current directory is known: the folded form of any plain relative name
// is then this prefix followed by the name itself, so that most keys need no folding.
void set_key_prefix()
{
    std::string sample = absolute_path("x", current_directory, path_style());
    sample.pop_back();
    key_prefix = sample;
}

// The key a bound name is recorded under. Keys are made for every target the log judges,
// so the common name is not folded at all, and the key is built in one buffer; it is valid
// until the next call.
const std::string& key_of(const char* bound)
{
    static std::string key;
    const PathStyle style = path_style();
    if (is_plain_relative(bound, style)) {
        key.assign(key_prefix);
        key.append(bound);
    } else {
        key = absolute_path(bound, current_directory, style);
    }
    if (platform_folds_case())
        key = binding_key(key.c_str());
    return key;
}

uint32_t check_of(std::string_view s)
{
    // Four bytes a turn: the same steps with a quarter of the loop's own work, which is most
    // of a check over a line of the log.
    uint32_t h = 2166136261u;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t i = 0;
    for (; i + 4 <= s.size(); i += 4) {
        h = (h ^ p[i]) * 16777619u;
        h = (h ^ p[i + 1]) * 16777619u;
        h = (h ^ p[i + 2]) * 16777619u;
        h = (h ^ p[i + 3]) * 16777619u;
    }
    for (; i < s.size(); i++)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// Eight lower-case hex digits at `p`, most significant first, all in one word: each byte is
// checked and turned into its nibble side by side, which costs a third of a loop over them.
bool read_hex8(const char* p, uint32_t* value)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    uint64_t w = 0;  // the first byte lowest
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, 8);
    } else {
        for (int i = 0; i < 8; i++)
            w |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    if (w & highs)
        return false;
    // With every byte below 0x80, the high bit of byte + 0x80 - n says byte >= n, and no
    // sum carries into the next byte.
    const auto at_least = [&](unsigned n) { return (w + (0x80 - n) * ones) & highs; };
    const uint64_t digits = at_least('0') & ~at_least('9' + 1);
    const uint64_t letters = at_least('a') & ~at_least('f' + 1);
    if ((digits | letters) != highs)
        return false;
    // A digit's nibble is its low four bits; a letter's, those plus nine.
    uint64_t v = (w & 0x0f0f0f0f0f0f0f0full) + (letters >> 7) * 9;
    // Pairs, then fours, then all eight nibbles, the first byte's the most significant.
    v = ((v << 4) | (v >> 8)) & 0x00ff00ff00ff00ffull;
    v = ((v << 8) | (v >> 16)) & 0x0000ffff0000ffffull;
    *value = static_cast<uint32_t>((v << 16) | (v >> 32));
    return true;
}

// Where the index looks for a name first: eight bytes a turn, each word mixed in, the last
// mix spreading the high bits over the low ones the table uses. Names of one tree share long
// prefixes and end alike, so every byte counts; the library's hash costs twice as much.
size_t name_hash_of(std::string_view name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    size_t n = name.size();
    uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 29;
    }
    // The last word of a long name overlaps the one before it rather than being read a
    // byte at a time.
    uint64_t w = 0;
    if (n && name.size() >= 8) {
        std::memcpy(&w, p + n - 8, 8);
    } else {
        for (size_t i = 0; i < n; i++)
            w |= static_cast<uint64_t>(p[i]) << (8 * i);
    }
    h = (h ^ w) * 0x94d049bb133111ebull;
    return static_cast<size_t>(h ^ (h >> 31));
}

// Room for `count` entries at most half a table full; the entries are placed again.
void size_index(size_t count)
{
    if (2 * count <= slots.size())
        return;
    size_t size = 64;
    while (size < 2 * count)
        size *= 2;
    if (size <= slots.size())
        return;
    slots.assign(size, nullptr);
    const size_t mask = size - 1;
    for (Entry& e : entries) {
        size_t i = e.name_hash & mask;
        while (slots[i])
            i = (i + 1) & mask;
        slots[i] = &e;
    }
}

// The slot that holds `name`, or the empty one where it would go.
Entry** slot_of(std::string_view name, uint32_t name_hash)
{
    const size_t mask = slots.size() - 1;
    for (size_t i = name_hash & mask;; i = (i + 1) & mask) {
        Entry* e = slots[i];
        if (!e || (e->name_hash == name_hash && e->name == name))
            return &slots[i];
    }
}

Entry* find(std::string_view name)
{
    if (entries.empty())
        return nullptr;
    return *slot_of(name, static_cast<uint32_t>(name_hash_of(name)));
}

// A name read from the log is kept where it lies; any other is copied once it is known to be
// new.
Entry* set_entry(std::string_view name, LogState state, uint64_t hash, bool in_text)
{
    const uint32_t name_hash = static_cast<uint32_t>(name_hash_of(name));
    size_index(entries.size() + 1);
    Entry** slot = slot_of(name, name_hash);
    Entry* e = *slot;
    if (!e) {
        if (!in_text)
            name = added_names.emplace_back(name);
        e = *slot = &entries.emplace_back(Entry{name, 0, nullptr, name_hash, LogState::none});
    }
    e->state = state;
    e->hash = hash;
    e->by = nullptr;
    return e;
}

void clear_entries()
{
    slots.clear();
    entries.clear();
    added_names.clear();
    read_names.clear();
    records = 0;
}

// One line without its line feed; false when it is not a whole, intact record.
bool read_record(std::string_view line)
{
    uint32_t check = 0;
    uint32_t high = 0;
    uint32_t low = 0;
    if (line.size() <= kPrefix || line[8] != ' ' || line[10] != ' ' || line[27] != ' ' ||
        (line[9] != 's' && line[9] != 'd') || !read_hex8(line.data(), &check) ||
        !read_hex8(line.data() + 11, &high) || !read_hex8(line.data() + 19, &low) ||
        check != check_of(line.substr(9)))
        return false;
    const uint64_t hash = static_cast<uint64_t>(high) << 32 | low;
    std::string_view name = line.substr(kPrefix);
    if (name.find('\0') != std::string_view::npos)
        return false;
    set_entry(name, line[9] == 's' ? LogState::started : LogState::done, hash, true);
    return true;
}

std::string record_text(std::string_view name, LogState state, uint64_t hash)
{
    char fields[32];
    std::snprintf(fields, sizeof fields, "%c %016llx ", state == LogState::started ? 's' : 'd',
                  static_cast<unsigned long long>(hash));
    std::string body = fields;
    body += name;
    char check[16];
    std::snprintf(check, sizeof check, "%08lx ", static_cast<unsigned long>(check_of(body)));
    return check + body + "\n";
}

// Appends one record and flushes it, so that it is in the file before anything it stands
// for happens.
void append(Entry* e)
{
    std::string line = record_text(e->name, e->state, e->hash);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
    records++;
}

void mark_started(const char* name, const Target* by)
{
    // A name the format cannot hold is not tracked: such a file is judged by times alone.
    if (std::strchr(name, '\n') || !*name)
        return;
    const std::string& key = key_of(name);
    Entry* e = find(key);
    if (e && e->state == LogState::started) {
        e->by = by;  // already in the file, from this run or from one that never finished
        return;
    }
    e = set_entry(key, LogState::started, 0, false);
    e->by = by;
    append(e);
}

void mark_done(Target* t)
{
    if (std::strchr(t->bound_name, '\n') || !*t->bound_name)
        return;
    uint64_t hash = command_signature_hash(t);
    const std::string& key = key_of(t->bound_name);
    Entry* e = find(key);
    if (e && e->state == LogState::done && e->hash == hash)
        return;
    append(set_entry(key, LogState::done, hash, false));
}

// Moves the names of the entries, all still in the text they were read from, to read_names.
void keep_names()
{
    size_t size = 0;
    for (const Entry& e : entries)
        size += e.name.size();
    read_names.clear();
    read_names.reserve(size);
    for (const Entry& e : entries)
        read_names += e.name;
    const char* at = read_names.data();
    for (Entry& e : entries) {
        e.name = std::string_view(at, e.name.size());
        at += e.name.size();
    }
}

// Takes the entries from the text of a log; their names point into it.
int read_entries(std::string_view text)
{
    if (text.empty())
        return 0;
    if (text.substr(0, kHeader.size()) != kHeader)
        return -1;
    text.remove_prefix(kHeader.size());
    // Most files have a "started" and a "done" record of about 60 bytes each.
    size_index(text.size() / 120);
    int taken = 0;
    // A last line without its line feed was torn by a crash and is left out.
    for (size_t end; (end = text.find('\n')) != std::string_view::npos;
         text.remove_prefix(end + 1)) {
        if (read_record(text.substr(0, end)))
            taken++;
    }
    records = static_cast<size_t>(taken);
    return taken;
}

// Replaces the log with one record per entry; an interrupted rewrite leaves the old log.
bool rewrite(const char* file)
{
    std::string temporary = std::string(file) + ".tmp";
    std::remove(temporary.c_str());  // left by a run killed while rewriting; we hold the lock
    std::FILE* f = platform_create_new_file(temporary.c_str());
    if (!f)
        return false;
    std::string text = buildlog_text();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || !platform_replace_file(temporary.c_str(), file)) {
        std::remove(temporary.c_str());
        return false;
    }
    records = entries.size();
    return true;
}

void warn_unusable(const char* file, const char* why)
{
    std::printf("warning: cannot use the build log %s: %s\n", file, why);
}

// Whether the lock at `lock_name`, just taken for the `generation`th time, was taken by
// another run since this one started. Only a lock noted at the start can tell; the
// generations noted are for the first lock of the run.
bool taken_since_start(const std::string& lock_name, uint64_t generation)
{
    std::string key =
        binding_key(absolute_path(lock_name.c_str(), current_directory, path_style()).c_str());
    bool taken = false;
    for (const auto& [path, at_start] : generations_at_start)
        if (path == key)
            taken = generation != at_start + 1;
    generations_at_start.clear();
    return taken;
}

void on_wait(int holder)
{
    waited = true;
    std::string who = holder > 0 ? std::to_string(holder) : "?";
    std::printf("...another run is building in this tree (process %s); waiting for it...\n",
                who.c_str());
    std::fflush(stdout);
}

bool is_directory(const char* name)
{
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::status(name, ec));
}

bool tracked(const Target* t) { return is_open && t->actions && !(t->flags & NOTFILE); }

}  // namespace

uint64_t buildlog_hash(std::string_view text)
{
    SignatureHash h;
    h.add(text);
    return h.value;
}

int buildlog_read(std::string_view text)
{
    clear_entries();
    const int taken = read_entries(text);
    if (taken < 0)
        clear_entries();
    else
        keep_names();  // the caller's text may go
    return taken;
}

std::string buildlog_text()
{
    std::string text(kHeader);
    for (const Entry& e : entries)
        if (e.state != LogState::none)
            text += record_text(e.name, e.state, e.hash);
    return text;
}

LogState buildlog_state(const char* name, uint64_t* hash)
{
    const Entry* e = find(key_of(name));
    if (!e)
        return LogState::none;
    *hash = e->hash;
    return e->state;
}

void buildlog_note_locks(const std::vector<std::string>& locks)
{
    generations_at_start.clear();
    for (const std::string& lock : locks) {
        uint64_t generation = 0;
        if (std::FILE* f = std::fopen(lock.c_str(), "rb")) {
            char text[64];
            size_t n = std::fread(text, 1, sizeof text, f);
            generation = lock_generation(text, n);
            std::fclose(f);
        }
        generations_at_start.emplace_back(binding_key(lock.c_str()), generation);
    }
}

void buildlog_open()
{
    buildlog_close();
    List* var = variable_get("BUILDLOG");
    if (!var || !*var->string)
        return;
    current_directory = platform_current_directory();
    set_key_prefix();

    // Bound like any file target, under its own settings, so LOCATE on it places the log.
    Target* t = find_target(var->string);
    bind_target(t);
    const char* file = t->bound_name;

    std::string lock_name = std::string(file) + ".lock";
    std::string error;
    waited = false;
    uint64_t generation = 0;
    if (!platform_lock(lock_name.c_str(), on_wait, interrupt_poll, &lock_handle, &generation,
                       &error)) {
        warn_unusable(lock_name.c_str(), error.c_str());
        return;
    }
    locked = true;
    // The other run has changed the tree since this one looked at it (reading the rules
    // binds their files and scans their directories, and listings are read ahead from the
    // start): forget every file time seen so far. Another run may also have taken the lock
    // and let it go again while this one was reading the rules, without a wait.
    if (waited || taken_since_start(lock_name, generation))
        bindings_done();

    bool empty = true, torn = false, fresh = false;
    {
        // Let go once its names are kept, before it may be replaced below (Windows
        // replaces no file that is still mapped).
        FileBytes log;
        if (std::FILE* f = std::fopen(file, "rb")) {
            log.load(f);
            std::fclose(f);
        }
        const std::string_view text = log.view();
        empty = text.empty();
        torn = !empty && text.back() != '\n';
        fresh = buildlog_read(text) < 0;
    }
    if (fresh)
        std::printf("warning: the build log %s is not one orvy wrote; starting a new one\n", file);
    is_open = true;
    if (run_options.dry_run)
        return;

    bool rewritten = false;
    if (fresh || (records >= kCompactRecords && records > 3 * entries.size()))
        rewritten = rewrite(file);
    // Records appended to a file that is not a log would never be read.
    if (fresh && !rewritten) {
        warn_unusable(file, std::strerror(errno));
        return;
    }
    out = std::fopen(file, "ab");
    if (!out) {
        warn_unusable(file, std::strerror(errno));
        return;
    }
    if (!rewritten) {
        if (empty)
            std::fwrite(kHeader.data(), 1, kHeader.size(), out);
        else if (torn)
            std::fputc('\n', out);
        std::fflush(out);
    }
}

void buildlog_close()
{
    if (out)
        std::fclose(out);
    out = nullptr;
    if (locked)
        platform_unlock(lock_handle);
    locked = false;
    is_open = false;
    clear_entries();
}

void buildlog_drop_unfinished(Target* t)
{
    if (!tracked(t) || t->binding != Binding::exists)
        return;
    uint64_t hash;
    if (buildlog_state(t->bound_name, &hash) != LogState::started)
        return;
    // A directory is made whole or not at all, and is never removed here.
    if (is_directory(t->bound_name))
        return;
    // Gone for the rest of the run too: a library's members were perhaps read ahead of
    // this, and must not outlive it.
    if (!run_options.dry_run) {
        std::remove(t->bound_name);
        binding_forget(t->bound_name);
    }
    t->time = 0;
    t->binding = Binding::missing;
}

const char* buildlog_outdated(Target* t, Fate fate)
{
    const bool left = fate == Fate::stable || fate == Fate::newer || fate == Fate::temp;
    if (!tracked(t) || (!left && fate != Fate::missing))
        return nullptr;
    uint64_t hash = 0;
    LogState state = buildlog_state(t->bound_name, &hash);
    if (state == LogState::started)
        return "unfinished";
    if (!left || state != LogState::done || (t->flags & NOUPDATE))
        return nullptr;
    return command_signature_hash(t) != hash ? "command changed" : nullptr;
}

void buildlog_starting(Target* t)
{
    if (!out || (t->flags & NOTFILE))
        return;
    // The commands built under this target are the ones that write files now; an action
    // already built under another target is logged by that one.
    for (Command* c = t->commands; c; c = c->next)
        for (List* l = lists_get(&c->args, 0); l; l = l->next)
            mark_started(l->string, t);
}

void buildlog_finished(Target* t)
{
    if (!out || (t->flags & NOTFILE))
        return;
    // Every file that the commands of `t` wrote is done now, `t` itself included; a file
    // that another target's commands still write is left to that target.
    for (ActionList* a = t->actions; a; a = a->next) {
        for (TargetList* l = a->action->targets; l; l = l->next) {
            Target* f = l->target;
            const Entry* e = (f->flags & NOTFILE) ? nullptr : find(key_of(f->bound_name));
            if (f != t && e && e->state == LogState::started && e->by == t)
                mark_done(f);
        }
    }
    const Entry* own = find(key_of(t->bound_name));
    if (!own || own->state != LogState::started || !own->by || own->by == t)
        mark_done(t);
}
