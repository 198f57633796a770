// The built-in rules. Each built-in is one ParseNode whose evaluation is the built-in's
// operation and whose number is its parameter; every name of the built-in holds one
// reference to that node as its rule body, so redefining one name leaves the others intact.
#include "language/builtins.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/binding.h"
#include "core/options.h"
#include "core/pathname.h"
#include "core/recording.h"
#include "core/regexp.h"
#include "core/strpool.h"
#include "core/target.h"
#include "language/parse.h"
#include "language/wildcard.h"
#include "platform/platform.h"

namespace {

// Sets the target flag bit held in the node's number on every target of list 1.
List* builtin_flags(ParseNode* node, ListOfLists* args, int*)
{
    for (List* l = lists_get(args, 0); l; l = l->next)
        find_target(l->string)->flags |= static_cast<uint8_t>(node->number);
    return nullptr;
}

// Makes the targets of list 1 (or, with number 1, their includes targets) depend on the
// targets of list 2.
List* builtin_depends(ParseNode* node, ListOfLists* args, int*)
{
    List* sources = lists_get(args, 1);
    for (List* l = lists_get(args, 0); l; l = l->next) {
        Target* t = find_target(l->string);
        if (node->number) {
            if (!t->includes)
                t->includes = internal_copy(t);
            t = t->includes;
        }
        t->depends = targetlist_from_names(t->depends, sources);
    }
    return nullptr;
}

List* builtin_echo(ParseNode*, ListOfLists* args, int*)
{
    list_show(lists_get(args, 0));
    std::printf("\n");
    std::fflush(stdout);
    if (eval_record) {
        // The text list_show printed: each element followed by a blank.
        for (List* l = lists_get(args, 0); l; l = l->next)
            eval_record->output.append(l->string).push_back(' ');
        eval_record->output.push_back('\n');
    }
    return nullptr;
}

List* builtin_exit(ParseNode*, ListOfLists* args, int*)
{
    list_show(lists_get(args, 0));
    std::printf("\n");
    exit_now(1);
}

struct GlobState {
    List* patterns;
    List* results;
};

// Matches the entry's own name, not its path, against the patterns; a match keeps the path.
void glob_entry(void* closure, const char* path, int, TimeStamp)
{
    GlobState* g = static_cast<GlobState*>(closure);
    PathName f;
    split_path(path, &f);
    f.part[PATH_DIR].len = 0;
    std::string name;
    join_path(&f, &name);
    for (List* p = g->patterns; p; p = p->next) {
        if (!glob_match(p->string, name.c_str())) {
            g->results = list_add(g->results, path, 0);
            break;
        }
    }
}

std::vector<std::string> strings_of(List* l)
{
    std::vector<std::string> v;
    for (; l; l = l->next)
        v.emplace_back(l->string);
    return v;
}

List* builtin_glob(ParseNode*, ListOfLists* args, int*)
{
    List* results = glob_directories(lists_get(args, 0), lists_get(args, 1));
    if (eval_record)
        eval_record->globs.push_back(
            {strings_of(lists_get(args, 0)), strings_of(lists_get(args, 1)), strings_of(results)});
    return results;
}

// Groups 1 to n of every match, n being the highest group that took part.
List* builtin_match(ParseNode*, ListOfLists* args, int*)
{
    List* result = nullptr;
    for (List* p = lists_get(args, 0); p; p = p->next) {
        // A pattern that does not compile has printed its error; searching with the
        // missing program then reports that once per string and finds nothing, like
        // header scanning does for each line.
        Regexp* re = regexp_compile(p->string);
        for (List* s = lists_get(args, 1); s; s = s->next) {
            if (!regexp_search(re, s->string))
                continue;
            int top = 0;
            for (int i = 1; i < 10; ++i)
                if (re->startp[i])
                    top = i;
            for (int i = 1; i <= top; ++i) {
                const char* text = "";
                size_t length = 0;
                if (re->startp[i] && re->endp[i] && re->endp[i] >= re->startp[i]) {
                    text = re->startp[i];
                    length = static_cast<size_t>(re->endp[i] - re->startp[i]);
                }
                result = list_add(result, newstr(text, length), 1);
            }
        }
        regexp_free(re);
    }
    return result;
}

List* builtin_getreg(ParseNode*, ListOfLists* args, int*)
{
    const char* value = registry_value(lists_get(args, 0));
    if (eval_record)
        eval_record->registry.push_back(
            {strings_of(lists_get(args, 0)), value != nullptr, value ? value : ""});
    return value ? list_add(nullptr, value, 1) : nullptr;
}

struct BuiltinRow {
    EvalFn operation;
    int parameter;
    const char* names[4];  // closed by nullptr
};

// The order in which the names enter the rule table.
const BuiltinRow kBuiltins[] = {
    {builtin_flags, TOUCHED, {"ALWAYS", "Always", nullptr}},
    {builtin_depends, 0, {"DEPENDS", "Depends", nullptr}},
    {builtin_echo, 0, {"ECHO", "Echo", "echo", nullptr}},
    {builtin_exit, 0, {"EXIT", "Exit", "exit", nullptr}},
    {builtin_glob, 0, {"GLOB", "Glob", nullptr}},
    {builtin_depends, 1, {"INCLUDES", "Includes", nullptr}},
    {builtin_flags, LEAVES, {"LEAVES", "Leaves", nullptr}},
    {builtin_match, 0, {"MATCH", "Match", nullptr}},
    {builtin_flags, NOCARE, {"NOCARE", "NoCare", nullptr}},
    {builtin_flags, NOTFILE, {"NOTFILE", "NotFile", "NOTIME", nullptr}},
    {builtin_flags, NOUPDATE, {"NOUPDATE", "NoUpdate", nullptr}},
    {builtin_flags, TEMPORARY, {"TEMPORARY", "Temporary", nullptr}},
    {builtin_getreg, 0, {"W32_GETREG", nullptr}},
};

struct RegistryRootName {
    const char* name;
    RegistryRoot root;
};

const RegistryRootName kRegistryRoots[] = {
    {"HKEY_LOCAL_MACHINE", REGISTRY_LOCAL_MACHINE},
    {"HKEY_CURRENT_USER", REGISTRY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", REGISTRY_CLASSES_ROOT},
};

// The node of each row, as define_builtin_rules made it.
ParseNode* builtin_nodes[sizeof kBuiltins / sizeof kBuiltins[0]];

}  // namespace

List* glob_directories(List* directories, List* patterns)
{
    GlobState g{patterns, nullptr};
    for (List* d = directories; d; d = d->next)
        scan_directory(d->string, glob_entry, &g);
    return g.results;
}

void define_builtin_rules()
{
    int index = 0;
    for (const BuiltinRow& row : kBuiltins) {
        ParseNode* node = parse_node_new(row.operation, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         row.parameter);
        builtin_nodes[index++] = node;
        // The node starts with one reference; each further name takes one more.
        for (int i = 0; row.names[i]; ++i) {
            if (i > 0)
                parse_retain(node);
            Rule* rule = find_rule(row.names[i]);
            if (rule->body)
                parse_release(rule->body);
            rule->body = node;
        }
    }
}

bool builtin_intact(Rule* rule) { return !rule->actions && builtin_body(rule); }

bool builtin_body(const Rule* rule)
{
    int index = 0;
    for (const BuiltinRow& row : kBuiltins) {
        for (int i = 0; row.names[i]; ++i)
            if (!std::strcmp(row.names[i], rule->name))
                return rule->body == builtin_nodes[index];
        ++index;
    }
    return false;
}

const char* registry_value(List* names)
{
    if (!names)
        return nullptr;
    RegistryRoot root = REGISTRY_LOCAL_MACHINE;
    for (const RegistryRootName& r : kRegistryRoots) {
        if (!std::strcmp(names->string, r.name)) {
            root = r.root;
            names = names->next;
            break;
        }
    }
    if (!names)
        return nullptr;

    std::vector<const char*> subkeys;
    for (; names->next; names = names->next)
        subkeys.push_back(names->string);
    std::string value;
    if (!platform_registry_read(root, subkeys.data(), static_cast<int>(subkeys.size()),
                                names->string, &value))
        return nullptr;
    // The value's text ends at its first NUL.
    return newstr(value.c_str());
}
