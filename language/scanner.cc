// The scanner: a stack of input sources read line by line, three token modes, and the
// located error messages of the whole language.
#include "language/scanner.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/options.h"
#include "core/recording.h"
#include "core/strpool.h"
#include "rulebase/rulebase.h"

namespace {

// File lines arrive in pieces of at most this many characters; every piece counts as a line,
// so a very long line advances the line number once per piece.
constexpr int kLinePiece = 511;

// The longest word or action block; one more character is an error, not a longer token.
constexpr size_t kMaxToken = 10239;

struct InputSource {
    InputSource* next;         // the source below this one
    const char* cur;           // next character of the current line
    const char* end;           // end of the current line (lines may hold NUL bytes)
    const char* const* lines;  // built-in text: the next line to deliver
    FILE* file;                // open file; nullptr until the first read opens it
    const char* name;          // pooled; printed in messages
    int line;                  // lines (or pieces) delivered so far
    bool memory;               // text pushed from memory, delivered like a file
    std::string text;          // the memory text
    size_t offset;             // next unread byte of the memory text
    std::string buffer;        // the current line of a file or memory text
    bool recorded;             // a file whose text goes into the evaluation record
    uint64_t hash;             // of the text read so far, when recorded
    uint64_t size;
};

InputSource* top = nullptr;
InputSource* last_source = nullptr;  // kept only so that messages can name a finished file
int scan_mode = normal_mode;
Token token = {TOKEN_NONE, ""};
int error_count = 0;
int unreadable_count = 0;
const char* action_rule = "";  // the rule whose actions block is being read

struct Keyword {
    const char* text;
    int kind;
};

const Keyword keywords[] = {
    {"!", 257},      {"!=", 258},       {"&", 259},       {"&&", 260},        {"(", 261},
    {")", 262},      {"+=", 263},       {":", 264},       {";", 265},         {"<", 266},
    {"<=", 267},     {"=", 268},        {">", 269},       {">=", 270},        {"?=", 271},
    {"[", 272},      {"]", 273},        {"actions", 274}, {"bind", 275},      {"break", 276},
    {"case", 277},   {"continue", 278}, {"default", 279}, {"else", 280},      {"existing", 281},
    {"for", 282},    {"if", 283},       {"ignore", 284},  {"in", 285},        {"include", 286},
    {"local", 287},  {"maxline", 288},  {"on", 289},      {"piecemeal", 290}, {"quietly", 291},
    {"return", 292}, {"rule", 293},     {"switch", 294},  {"together", 295},  {"updated", 296},
    {"while", 297},  {"{", 298},        {"|", 299},       {"||", 300},        {"}", 301},
};

void release_source(InputSource* source)
{
    if (!source)
        return;
    dropstr(source->name);
    delete source;
}

// Reads the next piece of a file or memory text into the line buffer; false at its end.
bool fetch_piece(InputSource* s)
{
    s->buffer.clear();
    if (s->memory) {
        while (s->offset < s->text.size() && s->buffer.size() < kLinePiece) {
            char c = s->text[s->offset++];
            s->buffer.push_back(c);
            if (c == '\n')
                break;
        }
    } else {
        int c;
        while (s->buffer.size() < kLinePiece && (c = std::getc(s->file)) != EOF) {
            s->buffer.push_back(static_cast<char>(c));
            if (c == '\n')
                break;
        }
    }
    if (s->buffer.empty())
        return false;
    s->cur = s->buffer.data();
    s->end = s->cur + s->buffer.size();
    return true;
}

// Puts back the character just read from the top source, so that the next read returns it.
void unread_char()
{
    if (top)
        --top->cur;
}

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Stores the end token. Scanner errors are reported before this, so their message still
// describes the token read before the faulty one.
int end_token()
{
    token.kind = TOKEN_EOF;
    token.string = "";
    return TOKEN_EOF;
}

int scan_action_block(int c)
{
    std::string text;
    int depth = 1;
    for (;;) {
        if (c == -1) {
            report_error("unmatched {} in action block");
            return end_token();
        }
        // The text becomes a C string: a NUL would silently cut the command short, and the
        // cut command would run as the whole action. Like any scanner error it ends the
        // file's statements and fails the run.
        if (c == 0) {
            std::printf("actions %s: NUL byte in the action text %s\n", action_rule,
                        source_position());
            ++error_count;
            return end_token();
        }
        if (c == '{')
            ++depth;
        if (c == '}' && --depth == 0) {
            unread_char();  // the closing brace becomes the next token
            break;
        }
        if (text.size() == kMaxToken) {
            unread_char();
            report_error("action block too big");
            return end_token();
        }
        text.push_back(static_cast<char>(c));
        c = read_char();
    }
    token.kind = TOKEN_STRING;
    token.string = newstr(text.data(), text.size());
    return token.kind;
}

int scan_word(int c)
{
    for (;;) {
        while (c != -1 && is_space(c))
            c = read_char();
        if (c != '#')
            break;
        while ((c = read_char()) != -1 && c != '\n') {
        }
    }
    if (c == -1)
        return end_token();

    std::string word;
    bool in_quotes = false;
    bool never_keyword = c == '$';
    while (c != -1 && (in_quotes || !is_space(c))) {
        // The pooled word ends at its first NUL, so the rest of it would be dropped without
        // a word (X = "a<NUL>b" would set a): like a NUL in an action it is an error.
        if (c == 0) {
            report_error("NUL byte in a word");
            return end_token();
        }
        // The word goes on but the text is full; the character read is given up with it.
        if (word.size() == kMaxToken) {
            report_error("string too big");
            return end_token();
        }
        if (c == '"') {
            in_quotes = !in_quotes;
            never_keyword = true;
        } else {
            if (c == '\\') {
                c = read_char();
                if (c == -1)
                    break;
                never_keyword = true;
            }
            word.push_back(static_cast<char>(c));
        }
        c = read_char();
    }
    if (in_quotes) {
        report_error("unmatched \" in string");
        return end_token();
    }
    // The character that ended the word is read again: after "{" of an actions block the
    // parser switches to action mode and the blank after the brace starts the action text.
    if (c != -1)
        unread_char();

    if (!never_keyword && (!is_letter(word[0]) || scan_mode != list_mode)) {
        for (const Keyword& k : keywords) {
            if (word == k.text) {
                token.kind = k.kind;
                token.string = k.text;
                return token.kind;
            }
        }
    }
    // Only ordinary words are pooled: a keyword carries its own text from the table.
    token.kind = TOKEN_ARG;
    token.string = newstr(word.data(), word.size());
    return token.kind;
}

InputSource* new_source(const char* name)
{
    InputSource* s = new InputSource();
    s->next = top;
    s->cur = s->end = "";
    s->lines = nullptr;
    s->file = nullptr;
    s->name = sharestr(newstr(name));
    s->line = 0;
    s->memory = false;
    s->offset = 0;
    top = s;
    return s;
}

}  // namespace

const Token& current_token() { return token; }

void push_source(const char* name)
{
    InputSource* s = new_source(name);
    if (name[0] == '+') {
        if (name[1] == '\0')
            s->lines = kivbase_lines;
        else
            s->lines = find_builtin_module(name + 1);
    }
}

void push_source_text(const char* name, const char* text, size_t length)
{
    InputSource* s = new_source(name);
    s->memory = true;
    s->text.assign(text, length);
}

namespace {
// Pops the top source; it stays as last_source until the next one ends, so that messages
// can still name it.
void pop_source()
{
    InputSource* s = top;
    release_source(last_source);
    last_source = s;
    top = s->next;
    if (s->file && s->file != stdin)
        std::fclose(s->file);
    s->file = nullptr;
    s->buffer.clear();
    s->buffer.shrink_to_fit();
    s->text.clear();
    s->text.shrink_to_fit();
    s->cur = s->end = "";
    if (s->recorded && eval_record)
        eval_record->files.push_back({s->name, s->hash, s->size});
    s->recorded = false;
}
}  // namespace

int read_char()
{
    InputSource* s = top;
    if (!s)
        return -1;
    if (s->cur < s->end)
        return static_cast<unsigned char>(*s->cur++);

    bool more = false;
    if (s->lines) {
        // Built-in lines are never empty; skipping an empty one keeps cur inside its text.
        while (*s->lines && !**s->lines)
            ++s->lines;
        if (*s->lines) {
            s->cur = *s->lines++;
            s->end = s->cur + std::strlen(s->cur);
            more = true;
        }
    } else if (s->memory) {
        more = fetch_piece(s);
    } else {
        if (!s->file) {
            if (std::strcmp(s->name, "-") == 0) {
                s->file = stdin;
                record_spoil();  // what came in cannot be read again
            } else if (!(s->file = std::fopen(s->name, "r"))) {
                std::perror(s->name);
                ++unreadable_count;
            } else if (eval_record) {
                s->recorded = true;
                s->hash = kRecordHashStart;
                s->size = 0;
            }
        }
        if (s->file)
            more = fetch_piece(s);
        if (more && s->recorded) {
            s->hash = record_hash(s->hash, s->buffer.data(), s->buffer.size());
            s->size += s->buffer.size();
        }
    }
    if (more) {
        ++s->line;
        return static_cast<unsigned char>(*s->cur++);
    }

    pop_source();
    return -1;
}

int source_depth()
{
    int depth = 0;
    for (InputSource* s = top; s; s = s->next)
        ++depth;
    return depth;
}

void discard_sources(int depth)
{
    while (top && source_depth() > depth)
        pop_source();
    scan_mode = normal_mode;
}

int next_token()
{
    if (!top)
        return end_token();
    int c = read_char();
    int kind = scan_mode == action_mode ? scan_action_block(c) : scan_word(c);
    if (kind != TOKEN_EOF && debug_on(9))
        std::printf("scan %s\n", describe_token(token));
    return kind;
}

void set_scan_mode(int mode) { scan_mode = mode; }

void scan_action_of(const char* rule)
{
    action_rule = rule;
    scan_mode = action_mode;
}

void report_error(const char* message)
{
    if (top)
        std::printf("%s: line %d: ", top->name, top->line);
    else if (last_source)
        std::printf("file may be: %s: ", last_source->name);
    std::printf("%s at %s\n", message, describe_token(token));
    ++error_count;
}

const char* describe_token(const Token& t)
{
    static std::string text;
    switch (t.kind) {
    case TOKEN_EOF:
        text = "EOF";
        break;
    case TOKEN_ARG:
        text = std::string("argument ") + t.string;
        break;
    case TOKEN_NONE:
        text = std::string("unknown symbol ") + t.string;
        break;
    case TOKEN_STRING:
        text = std::string("string \"") + t.string + "\"";
        break;
    default:
        text = std::string("keyword ") + t.string;
        break;
    }
    return text.c_str();
}

const char* source_position()
{
    static std::string text;
    if (top)
        text = std::string("(") + top->name + " : " + std::to_string(top->line) + ")";
    else if (last_source)
        text = std::string("(last file: ") + last_source->name + ")";
    else
        text.clear();
    return text.c_str();
}

int syntax_errors() { return error_count; }

int unreadable_files() { return unreadable_count; }

void scanner_reset()
{
    while (top) {
        InputSource* s = top;
        top = s->next;
        if (s->file && s->file != stdin)
            std::fclose(s->file);
        release_source(s);
    }
    release_source(last_source);
    last_source = nullptr;
    scan_mode = normal_mode;
    token.kind = TOKEN_NONE;
    token.string = "";
}
