// The evaluation cache: the graph that reading the rule files produced (targets, their
// settings, dependencies and actions, the rules' actions and the global variables), kept
// in a file beside the build log together with a record of everything the reading used
// (core/recording.h). A run whose command line, environment, program and recorded inputs
// are all unchanged restores the graph from that file instead of reading the rule files,
// and prints what their Echo printed. Any difference, or a file that is damaged, of another
// version or of another program, means the rule files are read as usual.
#pragma once

#include <string>

/// Before the rule files are read, once the variables are set: restores the graph when the
/// cache holds a current one for these variables and the rule files `files` (the ones the
/// run reads first, in order), giving true, or starts recording what the reading uses.
bool evalcache_restore(const char* const* files, int count);

/// After the rule files were read (when evalcache_restore gave false): stops recording and,
/// with `keep` (a run that may write files: no -n, -o or export), keeps the graph when
/// nothing spoiled the record.
void evalcache_save(bool keep);

/// Where the run keeps the list of directories and archives it read (analysis/readahead.h),
/// beside the cache; "" when it keeps none.
std::string evalcache_scan_list();
/// The current directory, as the run read it at its start.
const std::string& evalcache_cwd();
