// The global variables. Each is a record of the "variables" table and owns its value List;
// records never move, so reading a variable is one lookup and no copy.
#include "core/variable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/hash.h"
#include "core/options.h"
#include "core/recording.h"
#include "core/strpool.h"
#include "platform/platform.h"

struct Variable {
    const char* name;  // pooled; the key
    List* value;       // owned; the empty List when the variable is empty
    bool used;         // the rules used it while a record was made (core/recording.h)
};
static_assert(std::is_trivially_copyable_v<Variable>, "the table copies records bytewise");

namespace {

HashTable* variables;

// The answers given lately, by the address of the name they were asked for. Most names
// come from a few places (a target's settings, the engine's own literals) and are asked
// for again and again, many of them for variables that were never set; a hit costs a
// comparison of the names instead of hashing one. The names are compared in full because
// an address may hold another name by now. An answer "no such variable" holds until the
// next variable is created, and only for a name short enough to keep a copy of.
constexpr int kMemoBits = 8;
constexpr size_t kMemoText = 23;
struct Memo {
    const char* key;
    Variable* record;          // nullptr: none existed when `created` variables did
    uint64_t created;          // for an absent variable
    char text[kMemoText + 1];  // for an absent variable, the name
};
Memo memo[1 << kMemoBits];
uint64_t created = 0;  // variables created so far

Memo& memo_of(const char* name)
{
    uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name));
    return memo[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits)];
}

// The record of `name`, created empty when absent if `create` is set, else nullptr.
Variable* lookup(const char* name, bool create)
{
    Memo& m = memo_of(name);
    if (m.key == name) {
        if (m.record) {
            // A pooled name (a setting's, say) is the record's own key.
            if (m.record->name == name || std::strcmp(m.record->name, name) == 0)
                return m.record;
        } else if (!create && m.created == created && std::strcmp(m.text, name) == 0) {
            return nullptr;
        }
    }
    if (!variables) {
        if (!create)
            return nullptr;
        variables = table_new(sizeof(Variable), "variables");
    }
    Variable v{name, nullptr, false};
    Variable* record = &v;
    if (!table_find(variables, &record, create ? 1 : 0)) {
        if (!create) {
            size_t length = std::strlen(name);
            if (length <= kMemoText) {
                m.key = name;
                m.record = nullptr;
                m.created = created;
                std::memcpy(m.text, name, length + 1);
            }
            return nullptr;
        }
        record->name = newstr(name);
        ++created;
    }
    m.key = name;
    m.record = record;
    return record;
}

Variable* find_or_create(const char* name) { return lookup(name, true); }

void show(const char* what, const char* name, List* value)
{
    std::printf("%s %s = ", what, name);
    list_show(value);
    std::printf("\n");
}

bool ends_in_path(const std::string& name)
{
    if (name.size() < 4)
        return false;
    const char* last = name.c_str() + name.size() - 4;
    return std::strcmp(last, "PATH") == 0 || std::strcmp(last, "Path") == 0 ||
           std::strcmp(last, "path") == 0;
}

// The date of the run changes every second: rules that read it cannot be recorded, and
// its value is the run's own unless the rules assigned it.
bool is_date(const char* name) { return name[0] == 'K' && std::strcmp(name, "KIVDATE") == 0; }

// The first use of a variable by the rules being recorded: its value as they found it
// goes into the record, whether they read it, assign it or make it local.
void note_use(Variable* v)
{
    if (v->used)
        return;
    v->used = true;
    EvalRecord::Variable& r = eval_record->variables.emplace_back();
    r.name = v->name;
    for (List* l = v->value; l; l = l->next)
        r.value.emplace_back(l->string);
}

}  // namespace

List* variable_get(const char* name)
{
    if (eval_record) {
        if (is_date(name))
            eval_record->spoiled = true;
        // A variable never set is used as well: its staying unset is recorded, with an
        // empty record that reads as it did (no value).
        Variable* v = find_or_create(name);
        note_use(v);
        return v->value;
    }
    Variable* record = lookup(name, false);
    if (!record)
        return nullptr;
    if (debug_on(8))
        show("get", record->name, record->value);
    return record->value;
}

void variable_set(const char* name, List* value, int mode)
{
    Variable* v = find_or_create(name);
    if (eval_record) {
        if (is_date(name))
            eval_record->date_set = true;
        note_use(v);
    }
    if (debug_on(7))
        show("set", v->name, value);
    switch (mode) {
    case ASSIGN_APPEND:
        v->value = list_chain(v->value, value);
        break;
    case ASSIGN_DEFAULT:
        if (v->value)
            list_release(value);
        else
            v->value = value;
        break;
    default:
        list_release(v->value);
        v->value = value;
        break;
    }
}

List* variable_swap(const char* name, List* value)
{
    return variable_record_swap(find_or_create(name), value);
}

Variable* variable_record(const char* name) { return find_or_create(name); }

List* variable_record_swap(Variable* v, List* value)
{
    if (eval_record)
        note_use(v);
    List* old = v->value;
    if (debug_on(7))
        show("set", v->name, value);
    v->value = value;
    return old;
}

void variables_walk(void (*visit)(const char* name, List* value, bool used, void* closure),
                    void* closure)
{
    struct Walk {
        void (*visit)(const char*, List*, bool, void*);
        void* closure;
    } walk{visit, closure};
    table_walk<Variable>(
        variables,
        [](Variable* v, void* c) {
            Walk* w = static_cast<Walk*>(c);
            w->visit(v->name, v->value, v->used, w->closure);
        },
        &walk);
}

void import_environment(const char* const* array)
{
    // Names and values are copied into growing strings: environment values such as PATH
    // easily pass any fixed buffer.
    std::string name;
    std::string text;
    for (; *array; array++) {
        const char* s = *array;
        if (std::strcmp(s, "OS=Windows_NT") == 0)
            continue;
        const char* eq = std::strchr(s, '=');
        if (!eq)
            continue;
        name.assign(s, eq - s);
        char sep = ends_in_path(name) ? platform_path_list_separator() : ' ';

        // The first piece is kept even when empty, so "X=" is one empty element; later
        // empty pieces (doubled or trailing separators) are dropped.
        List* value = nullptr;
        const char* piece = eq + 1;
        bool first = true;
        for (;;) {
            const char* end = std::strchr(piece, sep);
            size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
            if (first || length > 0) {
                text.assign(piece, length);
                value = list_add(value, text.c_str(), 0);
            }
            first = false;
            if (!end)
                break;
            piece = end + 1;
        }

        Variable* v = find_or_create(name.c_str());
        if (debug_on(7))
            show("set", v->name, value);
        list_release(v->value);
        v->value = value;
    }
}

void variables_done()
{
    table_free(variables);
    variables = nullptr;
    for (Memo& m : memo)
        m.key = nullptr;
}
