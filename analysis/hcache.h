// The header cache: scan results per file, kept in the "hcache" table for the run and, when
// HCACHEFILE names a file, carried over between runs in that file.
#pragma once

#include "core/list.h"

struct Target;

/// Creates the table and reads the cache file, if any.
void header_cache_load();
/// Writes the cache file, if any.
void header_cache_save();
/// The names found in the bound file of `t`, from the cache when the file and the patterns
/// are unchanged, else by scanning. A new List owned by the caller.
List* cached_header_scan(Target* t, List* patterns);
/// The same names, as the cache's own List: valid until the cache is next asked, and
/// neither to be changed nor released.
List* cached_header_names(Target* t, List* patterns);
/// The cache file's bound name, or nullptr when HCACHEFILE is unset.
const char* header_cache_file();
/// HCACHEMAXAGE as a number (default 100; negative counts as 0).
int header_cache_max_age();
/// Releases the table and forgets the cache file's name and the counters, so that a later
/// header_cache_load starts afresh (the end of a run, and tests that simulate several runs).
void header_cache_done();
