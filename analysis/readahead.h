// Reading directories and archives ahead of the binding that will ask for them.
//
// A build with little to do spends most of its system time listing directories (one stat
// per entry, as a listing carries no times) and reading archive member headers, one after
// the other, on the thread that then has nothing else to do. Which ones a run reads is
// nearly always what the previous run in the tree read, so that list is kept beside the
// build log; the next run hands it to a few threads at its start, which read them while
// the main thread restores the graph and reads the caches. Binding still asks for each
// directory and archive when it needs it, and takes what a thread read, waits for a read
// under way, or reads it itself when no thread has started on it. What was read ahead is
// only ever used before any command runs: once commands may change the tree, whatever was
// not taken is dropped, and the kept list decides only what is read early, never what a
// listing holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/timestamp.h"

/// What a directory listing or an archive's member headers held, as read from the file
/// system: the names one after the other, each ending in its NUL, and their times.
struct Listing {
    std::string names;
    std::vector<TimeStamp> times;
    // Archives only: whether the file began as an archive does, and before which members
    // (their index in `times`) a long-name table was found cut short.
    bool archive = false;
    std::vector<size_t> table_errors;
};

enum class ScanKind : uint8_t { directory, archive };

/// Reads what the file system holds for `name` into `listing` (empty beforehand); called on
/// the helper threads, so it must touch nothing shared.
using ScanReader = void (*)(ScanKind kind, const char* name, Listing* listing);

/// Starts reading the scans listed in the file `list` (written by readahead_finish) with
/// `reader`, when the file is ours and was written from the directory `cwd`. False (and
/// nothing started) when it is missing, damaged, another directory's or lists nothing.
bool readahead_start(const std::string& list, const std::string& cwd, ScanReader reader);

/// The listing of `name` read ahead, into `listing`: true when it was among those to read
/// (it may have been read here and now), false when the caller must read it itself.
bool readahead_take(ScanKind kind, const char* name, Listing* listing);

/// Drops what was or is being read ahead for `name`: the run changed it (removed a file it
/// lists, or the archive itself), so a later question must read the file system.
void readahead_drop(ScanKind kind, const char* name);

/// Notes that the run needed the listing of `name` from the file system: the list the
/// next run reads ahead.
void readahead_note(ScanKind kind, const char* name);

/// Stops the reading ahead and drops what was not taken (a no-op when none is under way).
void readahead_stop();

/// Where readahead_finish keeps the list, for runs started from `cwd`; "" (the default)
/// for nowhere.
void readahead_keep_in(const std::string& list, const std::string& cwd);

/// Before any command runs: stops the reading ahead and, with `keep` and a place to keep
/// it, keeps the scans noted so far for the next run (the file is rewritten only when they
/// differ from what it holds).
void readahead_finish(bool keep);

/// Forgets what was noted and listed, as a new run starts (for a second run in one process).
void readahead_reset();
