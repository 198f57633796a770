// The regular-expression engine. A pattern is parsed twice by the same recursive-descent
// parser: the first pass only counts the bytes of the program, the second writes the nodes
// into a block of exactly that size. Matching walks the program with backtracking, taking
// the first alternative that lets the rest succeed.
#include "core/regexp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/recording.h"

namespace {

// Node kinds. Each node is the kind byte, a 16-bit big-endian offset to the next node
// (0: none; counted backward for `back`), then its operand, if any.
enum class Node : unsigned char {
    end = 0,
    line_start = 1,
    line_end = 2,
    any_char = 3,
    any_of = 4,   // operand: NUL-terminated set
    any_but = 5,  // operand: NUL-terminated set
    branch = 6,   // operand: first node of one alternative
    back = 7,
    exact = 8,  // operand: NUL-terminated string
    nothing = 9,
    star = 10,  // operand: one simple node
    plus = 11,  // operand: one simple node
    word_start = 12,
    word_end = 13,
    open = 20,   // open + n, n = 1..9
    close = 30,  // close + n, n = 1..9
};

constexpr unsigned char kMagic = 156;     // first byte of every valid program
constexpr int kGroups = 10;               // the whole match and groups 1 to 9
constexpr long long kMaxProgram = 32767;  // offsets are 16-bit and must stay positive
constexpr int kNodeSize = 3;              // kind byte and next offset

// A search gives up as "match too complex" once it has taken more node steps than a fixed
// allowance (2^20) plus the square of the subject's length plus one, times a quarter of the
// program's bytes plus one. A match whose work grows no faster than the square of the
// subject fits whatever the pattern: trying every start position of a word that never
// matches passes each node of the program at most once per character and position. What
// runs out is backtracking that grows exponentially, such as (a+)+b on a run of a's:
// stopped within a few milliseconds on a short subject, and in a few seconds on a word of
// 10,000 characters.
constexpr long long kBaseSteps = 1LL << 20;
constexpr int kProgramBytesPerStep = 4;

// Flags of a parsed piece.
constexpr int HAS_WIDTH = 1;  // cannot match the empty string
constexpr int SIMPLE = 2;     // exactly one character wide, repeatable by star and plus
constexpr int SP_START = 4;   // starts with a piece quantified by * or ?

void regexp_error(const char* text)
{
    record_spoil();
    std::printf("re error %s\n", text);
}

unsigned char kind_of(const char* p) { return static_cast<unsigned char>(*p); }

char* operand(char* p) { return p + kNodeSize; }
const char* operand(const char* p) { return p + kNodeSize; }

const char* next_node(const char* p)
{
    int offset = (static_cast<unsigned char>(p[1]) << 8) | static_cast<unsigned char>(p[2]);
    if (offset == 0)
        return nullptr;
    return kind_of(p) == static_cast<unsigned char>(Node::back) ? p - offset : p + offset;
}

char* next_node(char* p) { return const_cast<char*>(next_node(static_cast<const char*>(p))); }

bool is_word_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_quantifier(char c) { return c == '*' || c == '+' || c == '?'; }

// ---- Compilation ----------------------------------------------------------------------

struct Compiler {
    const char* parse;  // next pattern character
    int groups;         // the next group number
    char* code;         // output position; nullptr during the counting pass
    char* code_end;     // end of the program block during the writing pass
    long long size;     // bytes counted by the first pass (64-bit: long is 32 on Windows)
    bool overrun;       // the writing pass wanted more than the first pass counted
    char dummy;         // what node emitters return while counting
};

bool counting(const Compiler* c) { return c->code == nullptr; }

void emit_byte(Compiler* c, unsigned char b)
{
    if (counting(c)) {
        c->size++;
    } else if (c->code < c->code_end) {
        *c->code++ = static_cast<char>(b);
    } else {
        c->overrun = true;
    }
}

char* emit_node(Compiler* c, unsigned char kind)
{
    if (counting(c)) {
        c->size += kNodeSize;
        return &c->dummy;
    }
    char* node = c->code;
    emit_byte(c, kind);
    emit_byte(c, 0);
    emit_byte(c, 0);
    return c->overrun ? &c->dummy : node;
}

char* emit_node(Compiler* c, Node kind) { return emit_node(c, static_cast<unsigned char>(kind)); }

// Puts a node in front of the already emitted operand at `at`, moving the operand up.
void insert_node(Compiler* c, Node kind, char* at)
{
    if (counting(c)) {
        c->size += kNodeSize;
        return;
    }
    if (at == &c->dummy || c->code_end - c->code < kNodeSize) {
        c->overrun = true;
        return;
    }
    std::memmove(at + kNodeSize, at, static_cast<size_t>(c->code - at));
    c->code += kNodeSize;
    at[0] = static_cast<char>(kind);
    at[1] = 0;
    at[2] = 0;
}

// Points the last node of the chain starting at `p` to `target`.
void set_tail(Compiler* c, char* p, char* target)
{
    if (counting(c) || c->overrun || p == &c->dummy || target == &c->dummy)
        return;
    char* scan = p;
    for (char* next; (next = next_node(scan)) != nullptr;)
        scan = next;
    long offset =
        kind_of(scan) == static_cast<unsigned char>(Node::back) ? scan - target : target - scan;
    scan[1] = static_cast<char>((offset >> 8) & 0xff);
    scan[2] = static_cast<char>(offset & 0xff);
}

// set_tail on the operand of a branch; nodes of other kinds have no chained operand.
void set_operand_tail(Compiler* c, char* p, char* target)
{
    if (p == nullptr || counting(c) || p == &c->dummy ||
        kind_of(p) != static_cast<unsigned char>(Node::branch))
        return;
    set_tail(c, operand(p), target);
}

char* parse_alternation(Compiler* c, bool group, int* flags);

// A literal run, from the character at c->parse on (which is taken whatever it is).
char* parse_literal_run(Compiler* c, int* flags)
{
    char* ret = emit_node(c, Node::exact);
    const char* backup = nullptr;  // start of the current character, once it is not the first
    for (;;) {
        char ch = *c->parse++;
        char next = *c->parse;
        if (next == '.' || next == '[' || next == '(' || next == ')' || next == '|' ||
            next == '\n' || next == '$' || next == '^' || next == '\0') {
            emit_byte(c, static_cast<unsigned char>(ch));
            break;
        }
        if (is_quantifier(next)) {
            if (backup == nullptr) {
                emit_byte(c, static_cast<unsigned char>(ch));
                break;
            }
            // The quantifier applies to this character alone: end the run before it.
            c->parse = backup;
            break;
        }
        emit_byte(c, static_cast<unsigned char>(ch));
        if (next == '\\') {
            char quoted = c->parse[1];
            if (quoted == '\0' || quoted == '<' || quoted == '>')
                break;  // not a quoted character: the atom parser handles it
            backup = c->parse;
            c->parse++;
            continue;
        }
        backup = c->parse;
    }
    emit_byte(c, 0);
    *flags |= HAS_WIDTH;
    if (backup == nullptr)
        *flags |= SIMPLE;
    return ret;
}

char* parse_set(Compiler* c, int* flags)
{
    char* ret;
    if (*c->parse == '^') {
        ret = emit_node(c, Node::any_but);
        c->parse++;
    } else {
        ret = emit_node(c, Node::any_of);
    }
    if (*c->parse == ']' || *c->parse == '-')
        emit_byte(c, static_cast<unsigned char>(*c->parse++));
    while (*c->parse != '\0' && *c->parse != ']') {
        if (*c->parse != '-') {
            emit_byte(c, static_cast<unsigned char>(*c->parse++));
            continue;
        }
        c->parse++;
        if (*c->parse == ']' || *c->parse == '\0') {
            emit_byte(c, '-');
            continue;
        }
        // The character before the '-' is already in the set.
        int from = static_cast<unsigned char>(c->parse[-2]) + 1;
        int to = static_cast<unsigned char>(*c->parse);
        if (from > to + 1) {
            regexp_error("invalid [] range");
            return nullptr;
        }
        for (; from <= to; from++)
            emit_byte(c, static_cast<unsigned char>(from));
        c->parse++;
    }
    emit_byte(c, 0);
    if (*c->parse != ']') {
        regexp_error("unmatched []");
        return nullptr;
    }
    c->parse++;
    *flags |= HAS_WIDTH | SIMPLE;
    return ret;
}

char* parse_atom(Compiler* c, int* flags)
{
    *flags = 0;
    char ch = *c->parse++;
    switch (ch) {
    case '^':
        return emit_node(c, Node::line_start);
    case '$':
        return emit_node(c, Node::line_end);
    case '.':
        *flags |= HAS_WIDTH | SIMPLE;
        return emit_node(c, Node::any_char);
    case '[':
        return parse_set(c, flags);
    case '(': {
        int inner;
        char* ret = parse_alternation(c, true, &inner);
        if (ret == nullptr)
            return nullptr;
        *flags |= inner & (HAS_WIDTH | SP_START);
        return ret;
    }
    case '\0':
    case '|':
    case '\n':
    case ')':
        c->parse--;
        regexp_error("internal urp");
        return nullptr;
    case '?':
    case '+':
    case '*':
        regexp_error("?+* follows nothing");
        return nullptr;
    case '\\':
        switch (*c->parse) {
        case '\0':
            regexp_error("trailing \\");
            return nullptr;
        case '<':
            c->parse++;
            return emit_node(c, Node::word_start);
        case '>':
            c->parse++;
            return emit_node(c, Node::word_end);
        default:
            return parse_literal_run(c, flags);  // starts with the quoted character
        }
    default:
        c->parse--;
        return parse_literal_run(c, flags);
    }
}

char* parse_piece(Compiler* c, int* flags)
{
    int atom_flags;
    char* ret = parse_atom(c, &atom_flags);
    if (ret == nullptr)
        return nullptr;
    char op = *c->parse;
    if (!is_quantifier(op)) {
        *flags = atom_flags;
        return ret;
    }
    if (!(atom_flags & HAS_WIDTH) && op != '?') {
        regexp_error("*+ operand could be empty");
        return nullptr;
    }
    *flags = op != '+' ? SP_START : HAS_WIDTH;

    if (op == '*' && (atom_flags & SIMPLE)) {
        insert_node(c, Node::star, ret);
    } else if (op == '*') {
        // x* becomes a loop: (x, then back to the loop) or nothing.
        insert_node(c, Node::branch, ret);
        set_operand_tail(c, ret, emit_node(c, Node::back));
        set_operand_tail(c, ret, ret);
        set_tail(c, ret, emit_node(c, Node::branch));
        set_tail(c, ret, emit_node(c, Node::nothing));
    } else if (op == '+' && (atom_flags & SIMPLE)) {
        insert_node(c, Node::plus, ret);
    } else if (op == '+') {
        // x+ becomes x, then a choice of (back to x) or nothing.
        char* choice = emit_node(c, Node::branch);
        set_tail(c, ret, choice);
        set_tail(c, emit_node(c, Node::back), ret);
        set_tail(c, choice, emit_node(c, Node::branch));
        set_tail(c, ret, emit_node(c, Node::nothing));
    } else {
        // x? becomes a choice of x or nothing.
        insert_node(c, Node::branch, ret);
        set_tail(c, ret, emit_node(c, Node::branch));
        char* none = emit_node(c, Node::nothing);
        set_tail(c, ret, none);
        set_operand_tail(c, ret, none);
    }
    c->parse++;
    if (is_quantifier(*c->parse)) {
        regexp_error("nested *?+");
        return nullptr;
    }
    return ret;
}

// One alternative: a branch node whose operand is the chain of its pieces.
char* parse_sequence(Compiler* c, int* flags)
{
    *flags = 0;
    char* ret = emit_node(c, Node::branch);
    char* chain = nullptr;
    while (*c->parse != '\0' && *c->parse != ')' && *c->parse != '\n' && *c->parse != '|') {
        int piece_flags;
        char* latest = parse_piece(c, &piece_flags);
        if (latest == nullptr)
            return nullptr;
        *flags |= piece_flags & HAS_WIDTH;
        if (chain == nullptr)
            *flags |= piece_flags & SP_START;
        else
            set_tail(c, chain, latest);
        chain = latest;
    }
    if (chain == nullptr)
        emit_node(c, Node::nothing);
    return ret;
}

char* parse_alternation(Compiler* c, bool group, int* flags)
{
    *flags = HAS_WIDTH;
    char* ret = nullptr;
    int number = 0;
    if (group) {
        if (c->groups >= kGroups) {
            regexp_error("too many ()");
            return nullptr;
        }
        number = c->groups++;
        ret = emit_node(c, static_cast<unsigned char>(static_cast<int>(Node::open) + number));
    }

    int seq_flags;
    char* br = parse_sequence(c, &seq_flags);
    if (br == nullptr)
        return nullptr;
    if (ret != nullptr)
        set_tail(c, ret, br);
    else
        ret = br;
    if (!(seq_flags & HAS_WIDTH))
        *flags &= ~HAS_WIDTH;
    *flags |= seq_flags & SP_START;
    while (*c->parse == '|' || *c->parse == '\n') {
        c->parse++;
        br = parse_sequence(c, &seq_flags);
        if (br == nullptr)
            return nullptr;
        set_tail(c, ret, br);
        if (!(seq_flags & HAS_WIDTH))
            *flags &= ~HAS_WIDTH;
        *flags |= seq_flags & SP_START;
    }

    char* ender =
        group ? emit_node(c, static_cast<unsigned char>(static_cast<int>(Node::close) + number))
              : emit_node(c, Node::end);
    set_tail(c, ret, ender);
    if (!counting(c) && !c->overrun && ret != &c->dummy) {
        for (char* alt = ret; alt != nullptr; alt = next_node(alt))
            set_operand_tail(c, alt, ender);
    }

    // A group must end at its ")"; the whole pattern must not meet one.
    if (group != (*c->parse == ')')) {
        regexp_error("unmatched ()");
        return nullptr;
    }
    if (group) {
        c->parse++;
    } else if (*c->parse != '\0') {
        regexp_error("junk on end");
        return nullptr;
    }
    return ret;
}

bool compile_pass(Compiler* c, const char* pattern, int* flags)
{
    c->parse = pattern;
    c->groups = 1;
    emit_byte(c, kMagic);
    return parse_alternation(c, false, flags) != nullptr;
}

// The hints that let a search skip hopeless positions or subjects.
void fill_hints(Regexp* re, int flags)
{
    re->regstart = 0;
    re->reganch = 0;
    re->regmust = nullptr;
    re->regmlen = 0;
    const char* first = re->program + 1;  // the first top-level branch
    const char* after = next_node(first);
    if (after == nullptr || kind_of(after) != static_cast<unsigned char>(Node::end))
        return;  // several alternatives
    const char* scan = operand(first);
    if (kind_of(scan) == static_cast<unsigned char>(Node::exact))
        re->regstart = *operand(scan);
    else if (kind_of(scan) == static_cast<unsigned char>(Node::line_start))
        re->reganch = 1;
    if (!(flags & SP_START))
        return;
    // A leading * or ? piece makes the first-character hint useless; a literal that every
    // match contains still lets a subject without it be rejected at once.
    const char* longest = nullptr;
    size_t len = 0;
    for (; scan != nullptr; scan = next_node(scan)) {
        if (kind_of(scan) == static_cast<unsigned char>(Node::exact) &&
            std::strlen(operand(scan)) >= len) {
            longest = operand(scan);
            len = std::strlen(longest);
        }
    }
    re->regmust = longest;
    re->regmlen = static_cast<int>(len);
}

// ---- Matching -------------------------------------------------------------------------

// One entry of the backtracking stack: a choice still open, or a group position to restore
// when the path that set it is abandoned.
struct Frame {
    enum Kind : unsigned char { alternative, repeat, capture };
    Kind kind;
    int count;          // repeat: repetitions to try next; capture: the slot (0..9 start,
                        // 10..19 end)
    const char* node;   // alternative: the branch to try next; repeat: the star or plus node
    const char* input;  // alternative: the input to restart from; repeat: where the
                        // repetitions begin; capture: the slot's previous value
};

struct Matcher {
    const char* bol;  // the subject's beginning
    Regexp* re;
    RegexpBudget* budget;
    std::vector<Frame> stack;  // kept across tries so that its memory is reused
    size_t choices;            // alternative and repeat frames on the stack
};

bool spend(Matcher* m, long long steps)
{
    RegexpBudget* b = m->budget;
    b->steps -= steps;
    if (b->steps < 0 && !b->spent) {
        b->spent = true;
        regexp_error("match too complex");
    }
    return !b->spent;
}

// How many repetitions of the simple node `p` match from `in` on.
int repeat_count(Matcher* m, const char* p, const char* in)
{
    const char* scan = in;
    const char* opnd = operand(p);
    switch (static_cast<Node>(kind_of(p))) {
    case Node::any_char:
        scan += std::strlen(scan);
        break;
    case Node::exact:
        while (*scan != '\0' && *opnd == *scan)
            scan++;
        break;
    case Node::any_of:
        while (*scan != '\0' && std::strchr(opnd, *scan) != nullptr)
            scan++;
        break;
    case Node::any_but:
        while (*scan != '\0' && std::strchr(opnd, *scan) == nullptr)
            scan++;
        break;
    default:
        regexp_error("internal foulup");
        break;
    }
    int count = static_cast<int>(scan - in);
    spend(m, count);
    return count;
}

void push(Matcher* m, Frame::Kind kind, int count, const char* node, const char* input)
{
    m->stack.push_back(Frame{kind, count, node, input});
    if (kind != Frame::capture)
        m->choices++;
}

// Records a group position. The slot's old value is kept only while some choice could
// still abandon this path; with none open the match can only go on from here.
void capture(Matcher* m, int slot, const char* in)
{
    const char** p = slot < kGroups ? &m->re->startp[slot] : &m->re->endp[slot - kGroups];
    if (m->choices > 0)
        push(m, Frame::capture, slot, nullptr, *p);
    *p = in;
}

// Gives back repetitions of a star or plus at `node` from `count` down, and continues after
// it at the first count where the rest is worth trying, leaving a choice for the next lower
// count. False when no count is left.
bool repeat_from(Matcher* m, const char* node, const char* base, int count, const char** scan,
                 const char** in)
{
    const char* next = next_node(node);
    // The rest is only worth trying where a following literal could start.
    char nextch = 0;
    if (next != nullptr && kind_of(next) == static_cast<unsigned char>(Node::exact))
        nextch = *operand(next);
    int min = kind_of(node) == static_cast<unsigned char>(Node::star) ? 0 : 1;
    for (; count >= min; count--) {
        if (!spend(m, 1))
            return false;
        if (nextch == 0 || base[count] == nextch) {
            if (count > min)
                push(m, Frame::repeat, count - 1, node, base);
            *scan = next;
            *in = base + count;
            return true;
        }
    }
    return false;
}

// Takes the most recent open choice, undoing the group positions recorded since; false when
// none is left.
bool backtrack(Matcher* m, const char** scan, const char** in)
{
    while (!m->stack.empty()) {
        Frame f = m->stack.back();
        m->stack.pop_back();
        if (f.kind == Frame::capture) {
            if (f.count < kGroups)
                m->re->startp[f.count] = f.input;
            else
                m->re->endp[f.count - kGroups] = f.input;
            continue;
        }
        m->choices--;
        if (f.kind == Frame::repeat) {
            if (repeat_from(m, f.node, f.input, f.count, scan, in))
                return true;
            if (m->budget->spent)
                return false;
            continue;
        }
        // The alternatives of one choice are consecutive branch nodes.
        const char* after = next_node(f.node);
        if (after != nullptr && kind_of(after) == static_cast<unsigned char>(Node::branch))
            push(m, Frame::alternative, 0, after, f.input);
        *scan = operand(f.node);
        *in = f.input;
        return true;
    }
    return false;
}

// Runs the program from its first node with the input at `at`. The choices of a
// backtracking match live on the matcher's heap stack, so a long match needs no native stack;
// the budget alone bounds the work. On success `*end` is where the input stands.
int run_program(Matcher* m, const char* at, const char** end)
{
    m->stack.clear();
    m->choices = 0;
    const char* scan = m->re->program + 1;
    const char* in = at;
    for (;;) {
        if (scan == nullptr) {
            // A chain that ends without reaching `end` fails this path only.
            regexp_error("corrupted pointers");
            if (!backtrack(m, &scan, &in))
                return 0;
            continue;
        }
        if (!spend(m, 1))
            return 0;
        bool ok = true;
        const char* next = next_node(scan);
        unsigned char kind = kind_of(scan);
        if (kind > static_cast<unsigned char>(Node::open) &&
            kind < static_cast<unsigned char>(Node::open) + kGroups) {
            // A group reports the last pass through it on the path that succeeds, so a
            // repeated group gives its last iteration.
            capture(m, kind - static_cast<unsigned char>(Node::open), in);
        } else if (kind > static_cast<unsigned char>(Node::close) &&
                   kind < static_cast<unsigned char>(Node::close) + kGroups) {
            capture(m, kGroups + kind - static_cast<unsigned char>(Node::close), in);
        } else {
            switch (static_cast<Node>(kind)) {
            case Node::line_start:
                ok = in == m->bol;
                break;
            case Node::line_end:
                ok = *in == '\0';
                break;
            case Node::word_start:
                ok = is_word_char(*in) && !(in > m->bol && is_word_char(in[-1]));
                break;
            case Node::word_end:
                // The previous character is not examined.
                ok = !is_word_char(*in);
                break;
            case Node::any_char:
                ok = *in != '\0';
                in += ok;
                break;
            case Node::exact: {
                const char* opnd = operand(scan);
                size_t len = std::strlen(opnd);
                ok = *opnd == *in && (len <= 1 || std::strncmp(opnd, in, len) == 0);
                if (ok)
                    in += len;
                break;
            }
            case Node::any_of:
                // The set's terminating NUL is no member: the subject's end matches nothing.
                ok = *in != '\0' && std::strchr(operand(scan), *in) != nullptr;
                in += ok;
                break;
            case Node::any_but:
                ok = *in != '\0' && std::strchr(operand(scan), *in) == nullptr;
                in += ok;
                break;
            case Node::nothing:
            case Node::back:
                break;
            case Node::branch:
                // A single alternative needs no choice.
                if (next != nullptr && kind_of(next) == static_cast<unsigned char>(Node::branch))
                    push(m, Frame::alternative, 0, next, in);
                next = operand(scan);
                break;
            case Node::star:
            case Node::plus: {
                // Take as many repetitions as possible, then give back one at a time.
                int count = repeat_count(m, operand(scan), in);
                ok = repeat_from(m, scan, in, count, &next, &in);
                break;
            }
            case Node::end:
                *end = in;
                return 1;
            default:
                regexp_error("memory corruption");
                ok = false;
                break;
            }
        }
        if (m->budget->spent)
            return 0;
        if (ok)
            scan = next;
        else if (!backtrack(m, &scan, &in))
            return 0;
    }
}

int try_at(Matcher* m, const char* at)
{
    Regexp* re = m->re;
    for (int i = 0; i < kGroups; i++) {
        re->startp[i] = nullptr;
        re->endp[i] = nullptr;
    }
    const char* end = nullptr;
    if (!run_program(m, at, &end))
        return 0;
    re->startp[0] = at;
    re->endp[0] = end;
    return 1;
}

int search_positions(Matcher* m, const char* subject)
{
    Regexp* re = m->re;
    if (re->reganch)
        return try_at(m, subject);
    if (re->regstart != 0) {
        for (const char* s = subject; (s = std::strchr(s, re->regstart)) != nullptr; s++) {
            if (try_at(m, s))
                return 1;
            if (m->budget->spent)
                return 0;
        }
        return 0;
    }
    const char* s = subject;
    do {
        if (try_at(m, s))
            return 1;
        if (m->budget->spent)
            return 0;
    } while (*s++ != '\0');
    return 0;
}

}  // namespace

Regexp* regexp_compile(const char* pattern)
{
    if (pattern == nullptr) {
        regexp_error("NULL argument");
        return nullptr;
    }
    Compiler c{};
    int flags;
    if (!compile_pass(&c, pattern, &flags))
        return nullptr;
    if (c.size >= kMaxProgram) {
        regexp_error("regexp too big");
        return nullptr;
    }

    void* block = std::malloc(sizeof(Regexp) + static_cast<size_t>(c.size));
    if (block == nullptr) {
        regexp_error("out of space");
        return nullptr;
    }
    Regexp* re = static_cast<Regexp*>(block);
    re->program = static_cast<char*>(block) + sizeof(Regexp);
    for (int i = 0; i < kGroups; i++) {
        re->startp[i] = nullptr;
        re->endp[i] = nullptr;
    }

    long long size = c.size;
    c = Compiler{};
    c.code = re->program;
    c.code_end = re->program + size;
    if (!compile_pass(&c, pattern, &flags)) {
        std::free(block);
        return nullptr;
    }
    if (c.overrun || c.code != c.code_end) {
        // The passes disagree; never hand out a program that was not fully written.
        regexp_error("sizing pass disagrees");
        std::free(block);
        return nullptr;
    }
    fill_hints(re, flags);
    re->regsize = static_cast<int>(size);
    return re;
}

RegexpBudget regexp_budget() { return RegexpBudget{kBaseSteps, false}; }

int regexp_search_within(Regexp* re, const char* subject, RegexpBudget* budget)
{
    if (re == nullptr || subject == nullptr) {
        regexp_error("NULL parameter");
        return 0;
    }
    if (static_cast<unsigned char>(re->program[0]) != kMagic) {
        regexp_error("corrupted program");
        return 0;
    }
    if (budget->spent)
        return 0;
    if (re->regmust != nullptr && std::strstr(subject, re->regmust) == nullptr)
        return 0;

    long long length = static_cast<long long>(std::strlen(subject)) + 1;
    budget->steps += (re->regsize / kProgramBytesPerStep + 1) * length * length;
    Matcher m{};
    m.bol = subject;
    m.re = re;
    m.budget = budget;
    return search_positions(&m, subject);
}

int regexp_search(Regexp* re, const char* subject)
{
    RegexpBudget budget = regexp_budget();
    return regexp_search_within(re, subject, &budget);
}

void regexp_free(Regexp* re) { std::free(re); }
