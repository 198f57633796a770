// Variable expansion. A word is split at its first reference into prefix, reference and
// remainder; the reference's name part and the remainder are expanded recursively, and the
// word yields prefix x values x remainder, so the first reference varies slowest.
#include "language/expand.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/options.h"
#include "core/pathname.h"
#include "core/strpool.h"
#include "core/variable.h"
#include "language/scanner.h"

namespace {

// The ':', '[' and ']' of a reference are copied into its name part as these markers, at
// every depth, before the name part is expanded. Characters that come out of variable
// values are left alone, so "$($(v))" with v holding "a:B" names the variable "a:B" rather
// than applying B to a.
constexpr char MARK_COLON = '\001';
constexpr char MARK_LEFT = '\002';
constexpr char MARK_RIGHT = '\003';

/// Replaces each marker of `*text` by the character it stands for.
void unmark_in_place(std::string* text)
{
    for (char& c : *text) {
        if (c == MARK_COLON)
            c = ':';
        else if (c == MARK_LEFT)
            c = '[';
        else if (c == MARK_RIGHT)
            c = ']';
    }
}

/// The characters the markers of `text` stand for.
std::string unmark(std::string_view text)
{
    std::string out(text);
    unmark_in_place(&out);
    return out;
}

enum PartState { PART_KEEP, PART_ERASE, PART_REPLACE };

/// The parsed modifier text of one name.
struct Modifiers {
    PartState state[6] = {};           // per PathPartIndex
    std::string value[6];              // the replacement of a PART_REPLACE part
    bool parent = false;               // P
    bool pathmods = false;             // any of G R D B S M P: the path edit is needed
    bool upper = false;                // U
    bool lower = false;                // L; U wins
    std::optional<std::string> empty;  // E: the element standing in for an empty value
    std::optional<std::string> join;   // J: the text between joined elements
    bool toslash = false;              // '/'
    bool tobackslash = false;          // '\'; '/' wins
};

/// Reads the modifier letters of `text` (which follows the first colon marker). The first
/// selecting letter erases every part, so the order of letters is significant.
void parse_modifiers(std::string_view text, Modifiers* m)
{
    bool erased = false;
    size_t i = 0;
    while (i < text.size()) {
        int part = -1;
        std::optional<std::string>* text_value = nullptr;
        switch (text[i++]) {
        case 'U':
            m->upper = true;
            continue;
        case 'L':
            m->lower = true;
            continue;
        case 'P':
            m->parent = m->pathmods = true;
            continue;
        case '/':
            m->toslash = true;
            continue;
        case '\\':
            m->tobackslash = true;
            continue;
        case 'E':
            text_value = &m->empty;
            break;
        case 'J':
            text_value = &m->join;
            break;
        case 'G':
            part = PATH_GRIST;
            break;
        case 'R':
            part = PATH_ROOT;
            break;
        case 'D':
            part = PATH_DIR;
            break;
        case 'B':
            part = PATH_BASE;
            break;
        case 'S':
            part = PATH_SUFFIX;
            break;
        case 'M':
            part = PATH_MEMBER;
            break;
        default:
            return;  // anything else ends the modifiers, quietly
        }

        // A value runs from '=' to the next colon marker, after which parsing goes on.
        bool has_value = i < text.size() && text[i] == '=';
        std::string value;
        if (has_value) {
            size_t stop = text.find(MARK_COLON, i + 1);
            if (stop == std::string_view::npos)
                stop = text.size();
            // Brackets in a value are characters, not subscript syntax.
            value = unmark(text.substr(i + 1, stop - (i + 1)));
            i = stop < text.size() ? stop + 1 : stop;
        }

        if (text_value) {
            *text_value = std::move(value);
            continue;
        }
        m->pathmods = true;
        if (has_value) {
            m->state[part] = PART_REPLACE;
            m->value[part] = std::move(value);
        } else {
            if (!erased) {
                for (PartState& s : m->state)
                    s = PART_ERASE;
                erased = true;
            }
            m->state[part] = PART_KEEP;
        }
    }
}

/// The leading decimal number of `text` from `*pos` on (0 without digits), advancing
/// `*pos`. Clamped far above any List length so that no digit string can overflow.
int64_t leading_number(std::string_view text, size_t* pos)
{
    int64_t n = 0;
    while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') {
        if (n < (int64_t{1} << 40))
            n = n * 10 + (text[*pos] - '0');
        ++*pos;
    }
    return n;
}

struct Subscript {
    int64_t skip = 0;    // elements skipped at the front
    int64_t count = -1;  // elements taken after that; negative: all the rest
};

/// Parses the text after a '[' marker up to the ']' marker (or the end). [5-1] runs to
/// the end and [5-4] takes nothing: a negative count means "the rest", a zero count none.
Subscript parse_subscript(std::string_view text)
{
    size_t close = text.find(MARK_RIGHT);
    if (close != std::string_view::npos)
        text = text.substr(0, close);
    size_t pos = 0;
    int64_t first = leading_number(text, &pos);
    Subscript sub;
    size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        sub.count = 1;
    } else if (dash + 1 == text.size()) {
        sub.count = -1;
    } else {
        size_t after = dash + 1;
        int64_t last = leading_number(text, &after);
        sub.count = last - first + 1;
        if (sub.count < 0)
            sub.count = -1;
    }
    sub.skip = first - 1 > 0 ? first - 1 : 0;
    return sub;
}

/// The value a name stands for: an argument List for the one-character names < > 1 to 9,
/// else the variable's own value (never changed here).
List* lookup(const std::string& name, ListOfLists* args)
{
    if (name.size() == 1) {
        int index = -1;
        char c = name[0];
        if (c == '<')
            index = 0;
        else if (c == '>')
            index = 1;
        else if (c >= '1' && c <= '9')
            index = c - '1';
        if (index >= 0)
            return args ? lists_get(args, index) : nullptr;
    }
    return variable_get(name.c_str());
}

/// Applies the path, case and slash modifiers to one element.
std::string edit_element(const char* element, const Modifiers& m)
{
    std::string out;
    if (m.pathmods) {
        PathName f;
        split_path(element, &f);
        for (int i = 0; i < 6; ++i) {
            if (m.state[i] == PART_ERASE) {
                f.part[i].len = 0;
            } else if (m.state[i] == PART_REPLACE) {
                f.part[i].ptr = m.value[i].c_str();
                f.part[i].len = static_cast<int>(m.value[i].size());
            }
        }
        if (m.parent)
            parent_path(&f);
        join_path(&f, &out);
    } else {
        out = element;
    }
    if (m.upper) {
        for (char& c : out)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (m.lower) {
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (m.toslash) {
        for (char& c : out)
            if (c == '\\')
                c = '/';
    } else if (m.tobackslash) {
        for (char& c : out)
            if (c == '/')
                c = '\\';
    }
    return out;
}

/// Appends prefix + element, or prefix + element + r for each r of the remainder List when
/// the reference is followed by text (an empty remainder List yields nothing).
List* produce(List* l, const std::string& prefix, const std::string& element, bool has_remainder,
              List* remainder)
{
    // The pool stops at a NUL as newstr(text, length) does, so the string's own terminated
    // text is pooled without another copy.
    if (!has_remainder && prefix.empty())
        return list_add(l, newstr(element.c_str()), 1);
    std::string result = prefix + element;
    if (!has_remainder)
        return list_add(l, newstr(result.c_str()), 1);
    size_t stem = result.size();
    for (List* r = remainder; r; r = r->next) {
        result.resize(stem);
        result += r->string;
        l = list_add(l, newstr(result.c_str()), 1);
    }
    return l;
}

// Expansions in progress. A word recurses once per reference it nests and once per
// reference after its first, so "$($($(...)))" or a word of "$(v)$(v)..." thousands long
// would run out of native stack and die without a word. No real word comes near this;
// each level costs well under a kilobyte.
constexpr int kMaxExpandDepth = 1000;
int expand_depth = 0;

List* expand_word(List* l, std::string_view text, const char* start, ListOfLists* args, int share);

}  // namespace

List* expand_variables(List* l, const char* start, const char* end, ListOfLists* args, int share)
{
    std::string_view text(start, static_cast<size_t>(end - start));
    if (expand_depth >= kMaxExpandDepth) {
        std::printf("expansion: references nested more than %d deep %s\n", kMaxExpandDepth,
                    source_position());
        exit_now(1);
    }
    ++expand_depth;
    l = expand_word(l, text, start, args, share);
    --expand_depth;
    return l;
}

namespace {

List* expand_word(List* l, std::string_view text, const char* start, ListOfLists* args, int share)
{
    if (debug_on(8)) {
        std::string shown = unmark(text);
        printf("expand '%.*s'\n", static_cast<int>(shown.size()), shown.data());
    }

    // $(<) $(>) $(1) $(2), the commonest words of actions, copy the argument List whole.
    if (text.size() == 4 && text[0] == '$' && text[1] == '(' && text[3] == ')') {
        char c = text[2];
        if (c == '1' || c == '<')
            return list_dup(l, args ? lists_get(args, 0) : nullptr);
        if (c == '2' || c == '>')
            return list_dup(l, args ? lists_get(args, 1) : nullptr);
    }

    size_t dollar = text.find("$(");
    if (dollar == std::string_view::npos) {
        if (share)
            return list_add(l, start, 1);
        return list_add(l, newstr(start, text.size()), 1);
    }
    std::string prefix(text.substr(0, dollar));

    // The reference ends at its matching ')'; an unterminated one runs to the end of the
    // text, and then its last character is dropped as if it were the ')'.
    std::string name;
    size_t pos = dollar + 2;
    int depth = 1;
    while (pos < text.size()) {
        char c = text[pos++];
        switch (c) {
        case '(':
            ++depth;
            break;
        case ')':
            --depth;
            break;
        case ':':
            c = MARK_COLON;
            break;
        case '[':
            c = MARK_LEFT;
            break;
        case ']':
            c = MARK_RIGHT;
            break;
        default:
            break;
        }
        name.push_back(c);
        if (depth == 0)
            break;
    }
    if (!name.empty())
        name.pop_back();
    std::string_view remainder_text = text.substr(pos);
    bool has_remainder = !remainder_text.empty();

    // A name part without a reference of its own expands to itself; it is read in place
    // rather than pooled, except at the debug levels that show each expansion or the pool.
    List literal{nullptr, nullptr, nullptr};
    List* names = nullptr;
    bool in_place =
        !name.empty() && name.find("$(") == std::string::npos && !debug_on(8) && !debug_on(9);
    if (in_place) {
        literal.tail = &literal;
        literal.string = name.c_str();
        names = &literal;
    } else if (!name.empty()) {
        names = expand_variables(nullptr, name.data(), name.data() + name.size(), args, 0);
    }
    List* remainder = nullptr;
    if (has_remainder) {
        remainder = expand_variables(nullptr, remainder_text.data(),
                                     remainder_text.data() + remainder_text.size(), args, 0);
    }

    // :J joins the elements of this name and of the names after it into one element,
    // which yields its results once all names are done.
    std::string joined;
    bool any_joined = false;

    for (List* n = names; n; n = n->next) {
        std::string_view varname(n->string);
        Modifiers mods;
        bool has_mods = false;
        size_t colon = varname.find(MARK_COLON);
        if (colon != std::string_view::npos) {
            has_mods = true;
            parse_modifiers(varname.substr(colon + 1), &mods);
            varname = varname.substr(0, colon);
        }
        bool has_subscript = false;
        Subscript sub;
        size_t bracket = varname.find(MARK_LEFT);
        if (bracket != std::string_view::npos) {
            has_subscript = true;
            sub = parse_subscript(varname.substr(bracket + 1));
            varname = varname.substr(0, bracket);
        }

        // One buffer for every lookup: the name is needed only for the lookup itself.
        static std::string key;
        key.assign(varname);
        unmark_in_place(&key);
        List* value = lookup(key, args);

        if (prefix.empty() && !has_subscript && !has_mods && !has_remainder) {
            l = list_dup(l, value);
            continue;
        }

        for (int64_t i = 0; i < sub.skip && value; ++i)
            value = value->next;
        List* standin = nullptr;
        if (!value && has_mods && mods.empty) {
            standin = list_add(nullptr, newstr(mods.empty->c_str()), 1);
            value = standin;
        }

        int64_t count = sub.count;
        for (; value; value = value->next) {
            if (count >= 0 && count-- == 0)
                break;
            std::string element = edit_element(value->string, mods);
            if (mods.join) {
                if (any_joined)
                    joined += *mods.join;
                joined += element;
                any_joined = true;
                continue;
            }
            l = produce(l, prefix, element, has_remainder, remainder);
        }
        list_release(standin);
    }
    if (any_joined)
        l = produce(l, prefix, joined, has_remainder, remainder);

    if (!in_place)
        list_release(names);
    list_release(remainder);

    if (debug_on(8)) {
        printf("expanded to ");
        list_show(l);
        printf("\n");
    }
    return l;
}

}  // namespace
