// Binding of target names to files and times. Every answer comes from the "bindings"
// table, which is filled in bulk: asking for one file enumerates its whole directory once,
// asking for one archive member reads all of the archive's member headers once. Answers,
// negative ones included, are never revised during a run, so the file system is touched
// at most once per directory and per archive.
#include "analysis/binding.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/readahead.h"
#include "core/hash.h"
#include "core/list.h"
#include "core/options.h"
#include "core/pathname.h"
#include "core/recording.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "platform/platform.h"

namespace {

enum BindingState : int16_t { INIT, NOENTRY, SPOTTED, MISSING, FOUND };

// Indexed by BindingState; these are the names the debug trace prints.
const char* const kStateNames[] = {"INIT", "NOENTRY", "SPOTTED", "MISSING", "FOUND"};

constexpr uint16_t kScanned = 1;  // the path was enumerated as a directory or read as archive

struct BindingEntry {
    const char* name;  // the key: a path, case-folded where the file system folds case
    uint16_t scanned;  // kScanned once this path has been enumerated or read
    int16_t state;     // a BindingState
    TimeStamp time;    // meaningful in SPOTTED (always 0) and FOUND
};

HashTable* bindings = nullptr;

}  // namespace

// Where names that differ only in letter case are one file, they must share one entry;
// elsewhere such names are different files and keep their case.
std::string binding_key(const char* path)
{
    std::string key = path;
    if (platform_folds_case()) {
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

namespace {

// binding_key without a copy where nothing folds: the path itself, else its folded text in
// `buffer`. Every lookup goes through here, and most paths are longer than a short string.
const char* key_of(const char* path, std::string* buffer)
{
    if (!platform_folds_case())
        return path;
    buffer->assign(path);
    for (char& c : *buffer)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return buffer->c_str();
}

BindingEntry* binding_entry(HashTable* table, const char* key)
{
    BindingEntry probe{key, 0, INIT, 0};
    BindingEntry* entry = &probe;
    if (!table_find(table, &entry, 1))
        entry->name = newstr(key);
    return entry;
}

HashTable* bindings_table()
{
    if (!bindings)
        bindings = table_new(sizeof(BindingEntry), "bindings", TableGrowth::compact);
    return bindings;
}

void record_time(void* closure, const char* path, int found, TimeStamp time)
{
    HashTable* table = static_cast<HashTable*>(closure);
    static std::string buffer;
    BindingEntry* entry = binding_entry(table, key_of(path, &buffer));
    entry->time = time;
    entry->state = found ? FOUND : SPOTTED;
    if (debug_on(6))
        printf("time ( %s ) : %s\n", entry->name, kStateNames[entry->state]);
}

// Archive members are dated in whole seconds, while the objects archived and the sources
// they came from have finer times. A member dated second S was archived at some moment of
// S or later, and no later than the archive file's own last write: its time is the latest
// moment both allow, never before S. Compared with that, an object written within S is
// not newer than its member (a null build stays null), and a source saved after the
// archive was written is newer, even within S. A date of 0 (an archiver that writes no
// dates) stays 0, "no file".
struct MemberScan {
    HashTable* table;
    TimeStamp archive_time;
};

TimeStamp member_time(TimeStamp date, TimeStamp archive_time)
{
    if (date == 0 || date > INT64_MAX - (kNanosPerSecond - 1))
        return date;
    TimeStamp latest = date + kNanosPerSecond - 1;
    if (archive_time < latest)
        latest = archive_time > date ? archive_time : date;
    return latest;
}

void record_member_time(void* closure, const char* path, int found, TimeStamp date)
{
    MemberScan* scan = static_cast<MemberScan*>(closure);
    record_time(scan->table, path, found, member_time(date, scan->archive_time));
}

// A root never appears in any directory listing, so scanning it must report it itself.
bool is_root(const char* dir)
{
    size_t len = strlen(dir);
    if (len == 1)
        return dir[0] == platform_dir_separator();
    return platform_has_drives() && len == 3 && dir[1] == ':';
}

// The directories listed so far, by the name the file system was given. Glob lists a
// directory again each time it is called, and the rule base's module search globs the same
// directory for every module: all but the first are answered from here, as binding answers
// file times from its table.
std::unordered_map<std::string, Listing>* listings = nullptr;

struct DirectoryScan {
    const char* dir;  // as given, possibly empty
    ScanCallback callback;
    void* closure;
    std::string path;  // reused for every entry: the directory part, then the entry's name
    size_t prefix;     // the length of the directory part
};

// Every entry's path is its directory part (the directory as given and, where joining
// wants one, a separator) followed by its name; the part is joined once for the scan.
void start_scan(DirectoryScan* scan)
{
    PathName f;
    memset(&f, 0, sizeof f);
    f.part[PATH_DIR] = {scan->dir, static_cast<int>(strlen(scan->dir))};
    f.part[PATH_BASE] = {"x", 1};
    join_path(&f, &scan->path);
    scan->path.pop_back();
    scan->prefix = scan->path.size();
}

void directory_entry(DirectoryScan* scan, const char* name, TimeStamp time)
{
    scan->path.resize(scan->prefix);
    scan->path.append(name);
    scan->callback(scan->closure, scan->path.c_str(), 1, time);
}

void listed_entry(void* closure, const char* name, TimeStamp time)
{
    Listing* listing = static_cast<Listing*>(closure);
    listing->names.append(name, strlen(name) + 1);
    listing->times.push_back(time);
}

void read_archive(const char* archive, Listing* listing);

// What the file system holds for a directory or an archive, as binding takes it in. Runs
// on the read-ahead threads too: it touches nothing shared and prints nothing.
void read_scan(ScanKind kind, const char* name, Listing* listing)
{
    if (kind == ScanKind::directory)
        platform_scan_directory(name, listed_entry, listing);
    else
        read_archive(name, listing);
}

// Parses a decimal header field of `len` bytes (blank padded); false when no digits. Read
// as strtoll reads it (leading white space, a sign, digits up to the first other byte),
// but in place: every member has two such fields. No field is long enough to overflow.
bool header_number(const char* field, int len, int64_t* value)
{
    const char* p = field;
    const char* end = field + len;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    const char* digits = p;
    int64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        v = v * 10 + (*p - '0');
    if (p == digits)
        return false;
    *value = negative ? -v : v;
    return true;
}

// The name a member header refers to, or false when it refers to a long name that the
// archive does not hold (no table yet, or an offset past its end).
bool member_name(const char* field, const std::vector<char>& longnames, std::string* name)
{
    if (field[0] == '/' && field[1] != ' ') {
        int64_t offset;
        if (!header_number(field + 1, 15, &offset))
            return false;
        if (offset < 0 || static_cast<uint64_t>(offset) >= longnames.size())
            return false;
        // Entries end in NUL in some archivers' tables and in "/\n" in others'; the '/' of
        // the latter goes with the trailing-character stripping below.
        const char* start = longnames.data() + offset;
        const char* end = longnames.data() + longnames.size();
        const char* p = start;
        while (p < end && *p != '\0' && *p != '\n')
            ++p;
        name->assign(start, p - start);
    } else {
        name->assign(field, 16);
    }
    while (!name->empty() && (name->back() == ' ' || name->back() == '/' || name->back() == '\\'))
        name->pop_back();
    size_t slash = name->rfind('/');
    if (slash != std::string::npos)
        name->erase(0, slash + 1);
    size_t backslash = name->rfind('\\');
    if (backslash != std::string::npos)
        name->erase(0, backslash + 1);
    // A name field may be NUL-padded; the name is what comes before the first NUL.
    name->resize(strlen(name->c_str()));
    return true;
}

// scan_directory, which keeps what the file system lists for the scans to come when
// `keep` is set. Binding lists each directory only once, so its own listings, most of a
// run's, are not kept; the directories that Glob lists are, as it tends to list the same
// ones again. The current directory is kept whoever lists it: the rule base's module
// search globs it, and binding may well have listed it first.
void list_directory(const char* directory, ScanCallback callback, void* closure, bool keep)
{
    const char* name = *directory ? directory : ".";

    if (is_root(directory))
        callback(closure, directory, 0, 0);

    if (debug_on(6))
        printf("scan directory %s\n", name);

    DirectoryScan scan{directory, callback, closure, std::string(), 0};
    start_scan(&scan);
    const Listing* listing = nullptr;
    if (listings) {
        auto at = listings->find(name);
        if (at != listings->end())
            listing = &at->second;
    }
    Listing read;
    if (!listing) {
        if (!readahead_take(ScanKind::directory, name, &read))
            read_scan(ScanKind::directory, name, &read);
        readahead_note(ScanKind::directory, name);
        listing = &read;
        if (keep || strcmp(name, ".") == 0) {
            if (!listings)
                listings = new std::unordered_map<std::string, Listing>;
            listing = &((*listings)[name] = std::move(read));
        }
    }
    const char* entry = listing->names.data();
    for (TimeStamp time : listing->times) {
        directory_entry(&scan, entry, time);
        entry += strlen(entry) + 1;
    }
}

TimeStamp entry_time(const BindingEntry* entry) { return entry->state == FOUND ? entry->time : 0; }

// The entry of `path`, its time settled: the first question about a path enumerates its
// directory (and, for a member, its archive); every later one is a single lookup.
// The directory of the latest path that had to be looked for, and its length. The paths
// a search tries one after another tend to be in one directory.
BindingEntry* last_dir = nullptr;
size_t last_dir_length = 0;

// Whether splitting `key` would give it the directory `dir` (of `length` bytes) and no
// member: `key` is the directory, a separator and a last component without one, not
// naming a member. Only a name without grist is taken, so the answer is never a guess.
bool directly_in(const char* key, const char* dir, size_t length)
{
    static const PathStyle style = path_style();
    const auto separator = [](char c) {
        return c == '/' || c == style.separator || (style.backslash && c == '\\');
    };
    if (key[0] == '<' || length == 0 || strncmp(key, dir, length) != 0 || !separator(key[length]))
        return false;
    const char* rest = key + length + 1;
    if (!*rest)
        return false;
    const char* p = rest;
    for (; *p; ++p)
        if (separator(*p))
            return false;
    return p[-1] != ')';
}

// Lists what may hold `entry`, a path not seen yet: its directory and, for a member, its
// archive, each at most once.
void list_containers(HashTable* table, const BindingEntry* entry)
{
    PathName f;
    split_path(entry->name, &f);
    f.part[PATH_GRIST].len = 0;
    PathName parent = f;
    parent_path(&parent);
    std::string dir;
    join_path(&parent, &dir);

    // The directory comes first: an archive's own entry must be known before its
    // members are, and a member's path is not a directory entry at all.
    BindingEntry* dir_entry = binding_entry(table, dir.c_str());
    if (!(dir_entry->scanned & kScanned)) {
        list_directory(dir_entry->name, record_time, table, false);
        dir_entry->scanned |= kScanned;
    }
    last_dir = dir_entry;
    last_dir_length = dir.size();

    if (f.part[PATH_MEMBER].len) {
        PathName archive = f;
        archive.part[PATH_MEMBER].len = 0;
        std::string archive_path;
        join_path(&archive, &archive_path);
        BindingEntry* archive_entry = binding_entry(table, archive_path.c_str());
        if (!(archive_entry->scanned & kScanned)) {
            MemberScan scan{table, archive_entry->state == FOUND ? archive_entry->time : 0};
            scan_archive(archive_entry->name, record_member_time, &scan);
            archive_entry->scanned |= kScanned;
        }
    }
}

BindingEntry* settled_entry(const char* path)
{
    static std::string buffer;
    HashTable* table = bindings_table();
    BindingEntry* entry = binding_entry(table, key_of(path, &buffer));

    if (entry->state == INIT) {
        entry->state = NOENTRY;
        // A search tries one directory after another, and the paths it does not find
        // there, not listed in a directory already listed, are all it has to look up.
        if (!(last_dir && (last_dir->scanned & kScanned) &&
              directly_in(entry->name, last_dir->name, last_dir_length)))
            list_containers(table, entry);
    }

    if (entry->state == SPOTTED) {
        TimeStamp time;
        if (stat_time(entry->name, &time) == 0) {
            entry->time = time;
            entry->state = FOUND;
        } else {
            entry->state = MISSING;
        }
    }

    // What evaluation learns from the file system is kept for the evaluation cache.
    if (eval_record)
        eval_record->probes.push_back({path, entry_time(entry)});
    return entry;
}

// The bound name for `path`, pooled. Where nothing folds, the entry's key is that very
// string, already pooled.
const char* bound_name(const std::string& path, const BindingEntry* entry)
{
    return platform_folds_case() ? newstr(path.c_str()) : entry->name;
}

// Binds `name` with the LOCATE and SEARCH that `get` gives; SEARCH is asked for only
// without a LOCATE.
template <class Get> const char* search_with(const char* name, TimeStamp* time, Get get)
{
    PathName f;
    split_path(name, &f);
    f.part[PATH_GRIST].len = 0;

    // One buffer for every search: the run is single-threaded and nothing below binds.
    static std::string path;
    if (List* locate = get("LOCATE")) {
        f.part[PATH_ROOT] = {locate->string, static_cast<int>(strlen(locate->string))};
        join_path(&f, &path);
        if (debug_on(6))
            printf("locate %s: %s\n", name, path.c_str());
        const BindingEntry* entry = settled_entry(path.c_str());
        *time = entry_time(entry);
        return bound_name(path, entry);
    }

    for (List* dir = get("SEARCH"); dir; dir = dir->next) {
        f.part[PATH_ROOT] = {dir->string, static_cast<int>(strlen(dir->string))};
        join_path(&f, &path);
        if (debug_on(6))
            printf("search %s: %s\n", name, path.c_str());
        const BindingEntry* entry = settled_entry(path.c_str());
        if ((*time = entry_time(entry)) != 0)
            return bound_name(path, entry);
    }

    f.part[PATH_ROOT].len = 0;
    join_path(&f, &path);
    if (debug_on(6))
        printf("search %s: %s\n", name, path.c_str());
    const BindingEntry* entry = settled_entry(path.c_str());
    *time = entry_time(entry);
    return bound_name(path, entry);
}

}  // namespace

const char* search_file(const char* name, TimeStamp* time)
{
    return search_with(name, time, variable_get);
}

const char* search_file_under(const char* name, const Settings* settings, TimeStamp* time)
{
    return search_with(name, time, [settings](const char* var) {
        const Settings* s = settings_find(settings, var);
        return s ? s->value : variable_get(var);
    });
}

void bind_target(Target* t)
{
    settings_push(t->settings);
    t->bound_name = search_file(t->name, &t->time);
    settings_pop(t->settings);
}

TimeStamp cached_file_time(const char* path) { return entry_time(settled_entry(path)); }

void scan_directory(const char* directory, ScanCallback callback, void* closure)
{
    list_directory(directory, callback, closure, true);
}

namespace {

// Member headers of an archive of objects sit a few kilobytes apart, and reading each one
// on its own costs a seek and a read of a whole stream buffer. The archive is read in
// blocks instead: one read brings many headers, and a member larger than a block is passed
// over by a seek.
constexpr size_t kArchiveBlock = 64 * 1024;

// The block is allocated once, uninitialised, and only as large as a read needs: clearing
// a whole block before each read cost more than reading the headers it brought.
struct ArchiveReader {
    std::ifstream* file;
    std::unique_ptr<char[]> block;
    size_t capacity = 0;  // bytes allocated at block
    size_t size = 0;      // bytes of the last read held at block
    int64_t start = -1;   // offset of block[0] in the file; -1 before the first read
};

// Copies the `count` bytes at `offset` to `out`; returns how many there were.
size_t read_at(ArchiveReader* r, int64_t offset, char* out, size_t count)
{
    int64_t end = r->start + static_cast<int64_t>(r->size);
    if (r->start < 0 || offset < r->start || offset + static_cast<int64_t>(count) > end) {
        size_t want = count > kArchiveBlock ? count : kArchiveBlock;
        if (want > r->capacity) {
            r->block.reset(new char[want]);
            r->capacity = want;
        }
        r->file->clear();
        r->file->seekg(offset);
        r->file->read(r->block.get(), static_cast<std::streamsize>(want));
        r->size = static_cast<size_t>(r->file->gcount());
        r->start = offset;
        end = offset + static_cast<int64_t>(r->size);
    }
    size_t have =
        offset + static_cast<int64_t>(count) <= end ? count : static_cast<size_t>(end - offset);
    memcpy(out, r->block.get() + (offset - r->start), have);
    return have;
}

// The member names and dates of the archive at `archive`, as scan_archive reports them.
void read_archive(const char* archive, Listing* listing)
{
    std::ifstream file;
    // The reader's blocks are the buffer; the stream's own would only copy them again.
    file.rdbuf()->pubsetbuf(nullptr, 0);
    file.open(archive, std::ios::binary);
    if (!file)
        return;

    char magic[8];
    if (!file.read(magic, sizeof magic) || memcmp(magic, "!<arch>\n", 8) != 0)
        return;
    listing->archive = true;

    // Known up front so that a size field larger than the file never makes us allocate
    // (or wait for) data that is not there.
    file.seekg(0, std::ios::end);
    const int64_t file_size = static_cast<int64_t>(file.tellg());

    ArchiveReader reader{&file, nullptr, 0, 0, -1};
    int64_t offset = 8;
    std::vector<char> longnames;
    std::string name;
    for (;;) {
        char header[60];
        if (read_at(&reader, offset, header, sizeof header) < sizeof header ||
            memcmp(header + 58, "`\n", 2) != 0)
            break;

        int64_t date = 0;
        int64_t size;
        header_number(header + 16, 12, &date);
        // A missing or negative size would not move us past this header: the archive is
        // damaged, and everything after this point is unreliable.
        if (!header_number(header + 48, 10, &size) || size < 0)
            break;
        size += size & 1;

        if (header[0] == '/' && header[1] == '/') {
            int64_t available = file_size - (offset + 60);
            int64_t want = size < available ? size : available;
            longnames.assign(static_cast<size_t>(want > 0 ? want : 0), '\0');
            size_t got = read_at(&reader, offset + 60, longnames.data(), longnames.size());
            if (want < size || got < longnames.size()) {
                listing->table_errors.push_back(listing->times.size());
                longnames.resize(got);
            }
        } else if (member_name(header, longnames, &name)) {
            listed_entry(listing, name.c_str(), timestamp_from_seconds(date));
        }

        offset += 60 + size;
    }
}

}  // namespace

void scan_archive(const char* archive, ScanCallback callback, void* closure)
{
    Listing listing;
    if (!readahead_take(ScanKind::archive, archive, &listing))
        read_archive(archive, &listing);
    readahead_note(ScanKind::archive, archive);
    if (!listing.archive)
        return;

    if (debug_on(6))
        printf("scan archive %s\n", archive);

    std::string path;
    const char* name = listing.names.data();
    auto error = listing.table_errors.begin();
    for (size_t i = 0; i <= listing.times.size(); ++i) {
        for (; error != listing.table_errors.end() && *error == i; ++error)
            printf("error reading string table\n");
        if (i == listing.times.size())
            break;
        path = archive;
        path += '(';
        path += name;
        path += ')';
        callback(closure, path.c_str(), 1, listing.times[i]);
        name += strlen(name) + 1;
    }
}

void binding_forget(const char* path)
{
    static std::string buffer;
    BindingEntry* entry = binding_entry(bindings_table(), key_of(path, &buffer));
    entry->state = MISSING;
    entry->time = 0;
    readahead_drop(ScanKind::archive, entry->name);
}

int stat_time(const char* path, TimeStamp* time) { return platform_stat_time(path, time); }

void bindings_done()
{
    // What was read ahead is as old as what the table holds.
    readahead_stop();
    if (bindings)
        table_free(bindings);
    bindings = nullptr;
    last_dir = nullptr;
    delete listings;
    listings = nullptr;
}

bool binding_read_ahead(const std::string& list, const std::string& cwd)
{
    return readahead_start(list, cwd, read_scan);
}
