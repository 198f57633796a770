// The scanner: tokens from a stack of input sources (files, standard input, the built-in
// texts) in three modes chosen by the parser, and the located, counted error messages.
// All scanner state is module-wide in scanner.cc.
#pragma once

#include <cstddef>

enum ScanMode { normal_mode = 0, action_mode = 1, list_mode = 2 };

/// Token kinds: -1 end of input, 0 before any token, 257..301 keywords, ARG, STRING.
enum TokenKind {
    TOKEN_EOF = -1,
    TOKEN_NONE = 0,
    TOKEN_FIRST_KEYWORD = 257,  // "!"; the keyword table runs to 301 ("}")
    TOKEN_LAST_KEYWORD = 301,
    TOKEN_ARG = 302,
    TOKEN_STRING = 303,
};

struct Token {
    int kind;
    const char* string;  // pooled for ARG and STRING; the keyword's text for keywords
};

/// The current token (module-wide).
const Token& current_token();

void push_source(const char* name);
/// Pushes a source whose text is given in memory (copied); it is read exactly like a file of
/// that text, in line pieces, and messages call it `name`. For tools and tests.
void push_source_text(const char* name, const char* text, size_t length);
/// Next character of the top source (0..255), or -1 when it has just ended or none is left.
int read_char();
/// Reads one token into the current token and returns its kind.
int next_token();
void set_scan_mode(int mode);
/// Enters action mode for the block of the actions `rule`, which messages about it name.
void scan_action_of(const char* rule);
/// Prints the located message and counts it.
void report_error(const char* message);
/// Text used for a token in messages and the scan trace (valid until the next call).
const char* describe_token(const Token& token);
/// "(%s : %d)" for the top source, "(last file: %s)" after the last one ended, else "".
const char* source_position();
/// Number of errors reported so far in this run.
int syntax_errors();
/// Number of rule files that could not be opened so far in this run.
int unreadable_files();
/// Drops every source (closing open files) and the last ended one, and returns to normal
/// mode and the state before any token; the error count is kept. For tools and tests.
void scanner_reset();
/// Number of sources on the input stack.
int source_depth();
/// Pops sources until `depth` are left, and returns to normal mode: what remains of a source
/// that failed to parse is not read as part of another.
void discard_sources(int depth);
