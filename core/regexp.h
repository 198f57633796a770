// A small backtracking regular-expression engine: a pattern compiles into one Regexp block
// holding a linear program and the positions of the last match. Errors print
// "re error %s\n" and are never fatal. Working state lives on the caller's stack, so the
// engine keeps no globals; a search is bounded in steps and depth, so that no pattern can
// hang it or exhaust the native stack.
#pragma once

struct Regexp {
    const char* startp[10];  // start of the match (0) and of groups 1 to 9; nullptr if unset
    const char* endp[10];    // just past the end of the match and of each group
    char regstart;           // known first character, or 0
    char reganch;            // pattern is anchored at the beginning
    const char* regmust;     // a literal every match contains, or nullptr
    int regmlen;             // its length
    char* program;           // compiled nodes, right after the record in the same block;
                             // the first byte marks a valid program
};

/// Compiles `pattern`; nullptr after printing an error.
Regexp* regexp_compile(const char* pattern);
/// 1 when the pattern matches somewhere in `subject` (positions recorded in `re`), else 0.
int regexp_search(Regexp* re, const char* subject);
/// Releases a compiled pattern (nullptr is ignored).
void regexp_free(Regexp* re);
