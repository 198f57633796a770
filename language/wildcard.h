// Shell-style wildcard matching (*, ?, [class], backslash escapes) of whole strings, with no
// allocation.
#pragma once

/// 0 when `string` matches `pattern`; non-zero otherwise: -1 when a pattern without a star
/// ran out while the string had characters left, else 1. Time is at most pattern x string.
int glob_match(const char* pattern, const char* string);

/// Fills the 256-bit `set` (32 bytes) from a class text without its brackets.
void char_class(const char* text, const char* text_end, unsigned char set[32]);
