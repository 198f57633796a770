// The build log: for every file target whose commands orvy has started, whether they
// finished and a hash of the commands that built it. It makes a run killed at any moment
// (its half-written files look newer than their sources) and a changed command (new flags)
// rebuild what they must. The log is the file BUILDLOG names; a lock file beside it lets
// only one run at a time work in the tree. The entries and the open files are owned by
// buildlog.cc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/target.h"

/// What the log records of one file.
enum class LogState : uint8_t {
    none,     // nothing: it is judged by its times alone
    started,  // its commands were started and never reported as ended
    done,     // its commands ended well, with the recorded hash
};

/// Opens the log that BUILDLOG names, if any, for this run: takes the tree's lock (waiting,
/// with one line saying so, while another run holds it), reads the records and, unless
/// commands are not run (-n), compacts it when it has grown well past its entries and opens
/// it for appending.
void buildlog_open();
/// Closes the log and releases the lock; the next buildlog_open starts afresh.
void buildlog_close();
/// Before the run looks at anything in the tree: notes how many times each of the lock
/// files `locks` (absolute paths) has been taken, so that buildlog_open can tell whether
/// another run took the tree's lock, and may have changed the tree, since this one started.
void buildlog_note_locks(const std::vector<std::string>& locks);

/// Called when `t` has been bound: a file whose last build never finished is removed (not
/// under -n) and `t` counts as missing, since the half-written file cannot be trusted.
void buildlog_drop_unfinished(Target* t);
/// Given the fate the times decided for `t`: why the log rebuilds it all the same, when the
/// times leave it as it is ("command changed", "unfinished"), or why it is missing
/// ("unfinished": buildlog_drop_unfinished removed it); else nullptr. Builds the command
/// text only when the log has an entry for the target and the times leave it alone.
const char* buildlog_outdated(Target* t, Fate fate);
/// Records that the commands just built for `t` start: every file they name as a target.
void buildlog_starting(Target* t);
/// Records that `t` was brought up to date, with the hash of its commands.
void buildlog_finished(Target* t);

/// 64-bit FNV-1a of `text`: the hash that the log records for a command text.
uint64_t buildlog_hash(std::string_view text);
/// Replaces the entries with those read from the text of a log file (a later record of a
/// file wins). Lines that are torn, damaged or unknown are skipped. Returns the number of
/// records taken, or -1 when the text does not begin as a log does (the entries are then
/// empty); empty text is an empty log.
int buildlog_read(std::string_view text);
/// The text of a log holding exactly the current entries, one record each.
std::string buildlog_text();
/// The state recorded for the file bound as `name`; with `done`, the hash goes to `*hash`.
LogState buildlog_state(const char* name, uint64_t* hash);
