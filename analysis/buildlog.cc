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

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>

#include "analysis/binding.h"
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

struct Entry {
    std::string name;
    LogState state;
    uint64_t hash;     // with done: the hash of the commands it was built with
    const Target* by;  // with started in this run: the target whose commands write it
};

// In first-seen order, so that a rewritten log keeps the order of the old one. A deque never
// moves its elements, so the index keys its names in place instead of holding a second copy
// of every name.
std::deque<Entry> entries;
std::unordered_map<std::string_view, Entry*> positions;
size_t records = 0;  // records in the file, replaced ones included

bool is_open = false;      // entries come from the log of this run
std::FILE* out = nullptr;  // appending; nullptr when nothing is written (-n)
LockHandle lock_handle = 0;
bool locked = false;
bool waited = false;
std::string current_directory;  // of this run, read once: every key is made against it

// The key a bound name is recorded under.
std::string key_of(const char* bound)
{
    return binding_key(absolute_path(bound, current_directory, path_style()).c_str());
}

uint32_t check_of(std::string_view s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool read_hex(std::string_view s, uint64_t* value)
{
    uint64_t v = 0;
    for (char c : s) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        v = v << 4 | static_cast<uint64_t>(digit);
    }
    *value = v;
    return true;
}

Entry* find(std::string_view name)
{
    auto it = positions.find(name);
    return it == positions.end() ? nullptr : it->second;
}

Entry* set_entry(std::string_view name, LogState state, uint64_t hash)
{
    Entry* e = find(name);
    if (!e) {
        e = &entries.emplace_back(Entry{std::string(name), state, hash, nullptr});
        positions.emplace(e->name, e);
        return e;
    }
    e->state = state;
    e->hash = hash;
    e->by = nullptr;
    return e;
}

void clear_entries()
{
    positions.clear();
    entries.clear();
    records = 0;
}

// One line without its line feed; false when it is not a whole, intact record.
bool read_record(std::string_view line)
{
    uint64_t check = 0;
    uint64_t hash = 0;
    if (line.size() <= kPrefix || line[8] != ' ' || line[10] != ' ' || line[27] != ' ' ||
        (line[9] != 's' && line[9] != 'd') || !read_hex(line.substr(0, 8), &check) ||
        !read_hex(line.substr(11, 16), &hash) || check != check_of(line.substr(9)))
        return false;
    std::string_view name = line.substr(kPrefix);
    if (name.find('\0') != std::string_view::npos)
        return false;
    set_entry(name, line[9] == 's' ? LogState::started : LogState::done, hash);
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
    const std::string key = key_of(name);
    Entry* e = find(key);
    if (e && e->state == LogState::started) {
        e->by = by;  // already in the file, from this run or from one that never finished
        return;
    }
    e = set_entry(key, LogState::started, 0);
    e->by = by;
    append(e);
}

void mark_done(Target* t)
{
    if (std::strchr(t->bound_name, '\n') || !*t->bound_name)
        return;
    uint64_t hash = command_signature_hash(t);
    const std::string key = key_of(t->bound_name);
    Entry* e = find(key);
    if (e && e->state == LogState::done && e->hash == hash)
        return;
    append(set_entry(key, LogState::done, hash));
}

bool read_file(const char* path, std::string* text)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text->append(buffer, n);
    std::fclose(f);
    return true;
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
    if (text.empty())
        return 0;
    if (text.substr(0, kHeader.size()) != kHeader)
        return -1;
    text.remove_prefix(kHeader.size());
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

void buildlog_open()
{
    buildlog_close();
    List* var = variable_get("BUILDLOG");
    if (!var || !*var->string)
        return;
    current_directory = platform_current_directory();

    // Bound like any file target, under its own settings, so LOCATE on it places the log.
    Target* t = find_target(var->string);
    bind_target(t);
    const char* file = t->bound_name;

    std::string lock_name = std::string(file) + ".lock";
    std::string error;
    waited = false;
    if (!platform_lock(lock_name.c_str(), on_wait, interrupt_poll, &lock_handle, &error)) {
        warn_unusable(lock_name.c_str(), error.c_str());
        return;
    }
    locked = true;
    // The other run has changed the tree since this one looked at it (reading the rules
    // binds their files and scans their directories): forget every file time seen so far.
    if (waited)
        bindings_done();

    std::string text;
    read_file(file, &text);
    bool fresh = buildlog_read(text) < 0;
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
        if (text.empty())
            std::fwrite(kHeader.data(), 1, kHeader.size(), out);
        else if (text.back() != '\n')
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
    if (!run_options.dry_run)
        std::remove(t->bound_name);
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
