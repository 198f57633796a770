// Fuzzes the evaluation of a whole Kivfile: arbitrary bytes are parsed and run with the
// built-in rules defined, then every table is emptied for the next input. A Kivfile may end
// the process (Exit, calls nested too deep) or run for ever (while, recursion, lists that
// multiply), so the harness puts its own answer between:
// - before a tree runs, every node's operation is routed through a counter that ends the run
//   after a fixed number of evaluations and refuses calls nested deeper than a fixed depth;
// - no List grows past a fixed length: a longer result is dropped, and an assignment that
//   would make a variable or a setting longer is refused (the link wraps variable_set and
//   settings_add, see fuzz.cmake); either ends the run;
// - inputs with a word of more than three variable references are skipped, so that one
//   product of those Lists stays small;
// - Match searches with a small budget of the harness's own (the link wraps regexp_search):
//   the engine's budget lets a pattern that backtracks without end run for a good part of a
//   second, and one Match may search many strings with many patterns;
// - the Exit rules are redefined as empty rules, and include statements do nothing, so that
//   no input reads files of the machine.
// Once the run has ended, every further node returns at once with a return jump, which
// unwinds loops and rule bodies. Evaluation keeps its records (targets, actions, rule
// bodies) for the process's life by design, so leaks are not checked here. Run with
// -close_fd_mask=1 to silence Echo and the warnings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "analysis/binding.h"
#include "core/list.h"
#include "core/regexp.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "language/builtins.h"
#include "language/eval.h"
#include "language/parse.h"
#include "language/scanner.h"

extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

constexpr long kMaxEvaluations = 20000;
constexpr int kMaxCallDepth = 64;
constexpr int kMaxListLength = 64;
constexpr int kMaxReferencesPerWord = 3;
constexpr long long kMatchSteps = 5000;

std::unordered_map<ParseNode*, EvalFn> operations;  // each routed node's own operation
long evaluations;                                   // in this input
int call_depth;
bool stopped;  // a limit was reached: every further node returns at once

int list_length(List* l)
{
    int n = 0;
    for (; l; l = l->next)
        n++;
    return n;
}

List* counted(ParseNode* node, ListOfLists* args, int* jump)
{
    if (stopped || ++evaluations > kMaxEvaluations) {
        // A return unwinds statement lists and loops alike; a rule call ends it.
        stopped = true;
        *jump = JUMP_RETURN;
        return nullptr;
    }
    EvalFn operation = operations[node];
    if (operation == eval_include)
        return nullptr;
    bool call = operation == eval_rule_call;
    if (call && call_depth >= kMaxCallDepth)
        return nullptr;
    call_depth += call;
    List* result = operation(node, args, jump);
    call_depth -= call;
    if (list_length(result) > kMaxListLength) {
        list_release(result);
        stopped = true;
        return nullptr;
    }
    return result;
}

bool too_many_references(const char* text, size_t size)
{
    int in_word = 0;
    for (size_t i = 0; i < size; i++) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            in_word = 0;
        else if (c == '$' && i + 1 < size && text[i + 1] == '(' &&
                 ++in_word > kMaxReferencesPerWord)
            return true;
    }
    return false;
}

// Routes every node below `node` through `counted`, except the chains of statement lists and
// of words, which their operations walk by comparing the next node's operation.
void route(ParseNode* node)
{
    for (; node; node = node->right) {
        if (node->evaluate && node->evaluate != eval_sequence && node->evaluate != eval_join &&
            node->evaluate != counted) {
            operations[node] = node->evaluate;
            node->evaluate = counted;
        }
        route(node->left);
        route(node->third);
    }
}

void run_tree(void*, ParseNode* tree)
{
    route(tree);
    ListOfLists args;
    lists_clear(&args);
    int jump = 0;
    list_release(tree->evaluate(tree, &args, &jump));
    parse_release(tree);
}

void run_text(const char* text, size_t size)
{
    push_source_text("fuzz.kiv", text, size);
    parse_runs(run_tree, nullptr);
    scanner_reset();
}

}  // namespace

// The real functions behind the link's wraps; the names are the mangled C++ ones.
extern "C" void __real__Z12variable_setPKcP4Listi(const char* name, List* value, int mode);
extern "C" Settings* __real__Z12settings_addP8SettingsiPKcP4List(Settings* s, int mode,
                                                                 const char* name, List* value);

extern "C" void __wrap__Z12variable_setPKcP4Listi(const char* name, List* value, int mode)
{
    int length = list_length(value) + (mode == ASSIGN_APPEND ? list_length(variable_get(name)) : 0);
    if (length > kMaxListLength) {
        list_release(value);
        stopped = true;
        return;
    }
    __real__Z12variable_setPKcP4Listi(name, value, mode);
}

extern "C" Settings* __wrap__Z12settings_addP8SettingsiPKcP4List(Settings* s, int mode,
                                                                 const char* name, List* value)
{
    int length = list_length(value);
    if (mode == ASSIGN_APPEND) {
        for (Settings* v = s; v; v = v->next) {
            if (std::strcmp(v->var_name, name) == 0)
                length += list_length(v->value);
        }
    }
    if (length > kMaxListLength) {
        list_release(value);
        stopped = true;
        return s;
    }
    return __real__Z12settings_addP8SettingsiPKcP4List(s, mode, name, value);
}

extern "C" int __wrap__Z13regexp_searchP6RegexpPKc(Regexp* re, const char* subject)
{
    RegexpBudget budget{kMatchSteps, false};
    if (re && subject) {
        // The search adds its subject's share to whatever it is given; take it off again.
        long long length = static_cast<long long>(std::strlen(subject)) + 1;
        budget.steps -= (re->regsize / 4 + 1) * length * length;
    }
    return regexp_search_within(re, subject, &budget);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    if (size > 4096 || too_many_references(text, size))
        return 0;
    operations.clear();
    evaluations = 0;
    call_depth = 0;
    stopped = false;
    define_builtin_rules();
    static const char kNoExit[] = "rule EXIT { } rule Exit { } rule exit { }\n";
    run_text(kNoExit, sizeof kNoExit - 1);
    run_text(text, size);

    variables_done();
    rules_targets_done();
    bindings_done();
    strings_release();
    return 0;
}
