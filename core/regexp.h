// A small backtracking regular-expression engine: a pattern compiles into one Regexp block
// holding a linear program and the positions of the last match. Errors print
// "re error %s\n" and are never fatal. Working state lives with each search, so the engine
// keeps no globals; a search backtracks on a heap stack, never deeper into the native stack,
// and is bounded in steps, so that no pattern can hang it.
#pragma once

struct Regexp {
    const char* startp[10];  // start of the match (0) and of groups 1 to 9; nullptr if unset
    const char* endp[10];    // just past the end of the match and of each group
    char regstart;           // known first character, or 0
    char reganch;            // pattern is anchored at the beginning
    const char* regmust;     // a literal every match contains, or nullptr
    int regmlen;             // its length
    int regsize;             // bytes of the program, which scale a search's budget
    char* program;           // compiled nodes, right after the record in the same block;
                             // the first byte marks a valid program
};

/// Compiles `pattern`; nullptr after printing an error.
Regexp* regexp_compile(const char* pattern);
/// 1 when the pattern matches somewhere in `subject` (positions recorded in `re`), else 0.
int regexp_search(Regexp* re, const char* subject);
/// The work that searches may still do. Each search adds an allowance for its subject's
/// length; once the steps run out the search prints "re error match too complex" and
/// fails, and so does, silently, every later search against the same budget.
struct RegexpBudget {
    long long steps;  // node steps left
    bool spent;       // ran out
};

/// A fresh budget: the fixed allowance that one search starts with.
RegexpBudget regexp_budget();
/// regexp_search, spending from `budget`, so that a caller can bound a series of searches.
int regexp_search_within(Regexp* re, const char* subject, RegexpBudget* budget);
/// Releases a compiled pattern (nullptr is ignored).
void regexp_free(Regexp* re);
