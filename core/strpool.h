// The string pool: one shared, immutable, NUL-terminated copy of every distinct text the
// program keeps. Pooled strings compare and copy by pointer and live until the process ends;
// the pool's table ("strings") is owned by strpool.cc.
#pragma once

#include <cstddef>

/// Returns the pooled copy of `text`; equal texts always give the same pointer.
const char* newstr(const char* text);

/// Pools the `length` bytes at `text` (which need not be NUL-terminated).
const char* newstr(const char* text, size_t length);

/// A copy of a pooled string is the string itself.
inline const char* sharestr(const char* s) { return s; }

/// Giving up a pooled string costs nothing: the pool never frees.
inline void dropstr(const char*) {}

/// Releases the pool's table at the end of the run (prints statistics at debug level 9).
void endstrings();

/// Which pool newstr fills: it changes with endstrings, after which a text pooled before is
/// no longer the pointer newstr gives for it. Pointers kept for comparing are checked by it.
unsigned strings_generation();

/// endstrings, and frees every pooled text: each pointer newstr gave is invalid afterwards.
/// Only for a process that runs independent inputs one after another (the fuzzers).
void strings_release();
