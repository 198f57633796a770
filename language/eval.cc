// Statement evaluation: what every node kind of a parse tree means when it runs, and the
// invocation of rules. Evaluation is recursive and single-threaded; the only state of its
// own is the indentation depth of the debug-5 trace and the nesting depths of rule calls and
// includes.
#include "language/eval.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "analysis/binding.h"
#include "analysis/headers.h"
#include "core/interrupt.h"
#include "core/options.h"
#include "core/recording.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "language/expand.h"
#include "language/scanner.h"
#include "language/wildcard.h"

namespace {

// Indentation of the debug-5 trace: rule invocations in progress while the trace is on.
int trace_depth = 0;

// Rule invocations with a body in progress, counted whatever the debug levels.
int call_depth = 0;

// A rule that calls itself without end would otherwise run the process out of native stack
// and die without a word. A thousand nested calls is far beyond what any rule set needs,
// and each costs at most a few kilobytes of stack, well inside the 8 MB of a Linux main
// thread and the 16 MB the Windows build reserves.
constexpr int kMaxCallDepth = 1000;

// Includes in progress. A file that includes itself, directly or through others, would run
// out of native stack the same way; no real tree nests its files anywhere near this deep.
int include_depth = 0;
constexpr int kMaxIncludeDepth = 1000;

// An assignment's operator as its trace line shows it, with the blanks around it.
const char* const kAssignOps[] = {" = ", " += ", " ?= "};

const char* assign_op(int mode) { return mode >= 0 && mode <= 2 ? kAssignOps[mode] : " = "; }

// Prints the trace prefix: a run of ">>>>|" as deep as the rule nesting, and a blank.
void trace_prefix()
{
    static const char marks[] = ">>>>|>>>>|>>>>|>>>>|>>>>|>>>>|>>>>|";
    int w = (2 * trace_depth + 2) % 35;
    std::printf("%*.*s ", w, w, marks);
}

// One piece of a trace line: a text, then a List word by word (each word and a blank).
struct TracePiece {
    const char* text;
    List* list;
};

// The trace line of a statement at debug level `level`: the nesting prefix, the pieces in
// order and, for a rule call, its arguments.
void trace_statement(int level, std::initializer_list<TracePiece> pieces,
                     ListOfLists* args = nullptr)
{
    if (!debug_on(level))
        return;
    trace_prefix();
    for (const TracePiece& piece : pieces) {
        std::printf("%s", piece.text);
        list_show(piece.list);
    }
    if (args)
        lists_show(args);
    std::printf("\n");
}

List* evaluate(ParseNode* node, ListOfLists* args, int* jump)
{
    if (!node || !node->evaluate)
        return nullptr;
    return node->evaluate(node, args, jump);
}

}  // namespace

// ---- Words and lists ------------------------------------------------------------------

List* eval_empty(ParseNode*, ListOfLists*, int*) { return nullptr; }

List* eval_word(ParseNode* node, ListOfLists* args, int*)
{
    const char* w = node->word;
    return expand_variables(nullptr, w, w + std::strlen(w), args, 1);
}

List* eval_join(ParseNode* node, ListOfLists* args, int* jump)
{
    // A list of n words is a chain of n join nodes nested to the left; walking it here
    // rather than recursing keeps long lists off the native stack. The last word is
    // evaluated first, as a right-to-left recursion would.
    List* tail = nullptr;
    while (node && node->evaluate == eval_join) {
        List* right = evaluate(node->right, args, jump);
        tail = list_chain(right, tail);
        node = node->left;
    }
    List* head = evaluate(node, args, jump);
    return list_chain(head, tail);
}

// ---- Statement lists and jumps ----------------------------------------------------------

List* eval_sequence(ParseNode* node, ListOfLists* args, int* jump)
{
    if (*jump)
        return nullptr;
    // Statement lists nest to the right; iterate down the chain instead of recursing.
    List* result = nullptr;
    while (node && node->evaluate == eval_sequence) {
        list_release(result);
        result = evaluate(node->left, args, jump);
        if (*jump)
            return result;
        node = node->right;
    }
    list_release(result);
    return evaluate(node, args, jump);
}

List* eval_jump(ParseNode* node, ListOfLists* args, int* jump)
{
    List* l = evaluate(node->left, args, jump);
    *jump = node->number;
    return l;
}

// ---- Assignments ------------------------------------------------------------------------

List* eval_assign(ParseNode* node, ListOfLists* args, int* jump)
{
    List* names = evaluate(node->left, args, jump);
    List* values = evaluate(node->right, args, jump);
    trace_statement(5, {{"set ", names}, {assign_op(node->number), values}});
    for (List* n = names; n; n = n->next)
        variable_set(n->string, list_dup(nullptr, values), node->number);
    list_release(names);
    return values;
}

List* eval_assign_on_targets(ParseNode* node, ListOfLists* args, int* jump)
{
    List* names = evaluate(node->left, args, jump);
    List* values = evaluate(node->third, args, jump);
    List* targets = evaluate(node->right, args, jump);
    trace_statement(5, {{"set ", names}, {"on ", targets}, {assign_op(node->number), values}});
    for (List* t = targets; t; t = t->next) {
        Target* target = find_target(t->string);
        for (List* n = names; n; n = n->next)
            target->settings =
                settings_add(target->settings, node->number, n->string, list_dup(nullptr, values));
    }
    list_release(names);
    list_release(targets);
    return values;
}

List* eval_local(ParseNode* node, ListOfLists* args, int* jump)
{
    List* names = evaluate(node->left, args, jump);
    List* values = evaluate(node->right, args, jump);
    trace_statement(5, {{"local ", names}, {" = ", values}});
    Settings* locals = nullptr;
    for (List* n = names; n; n = n->next)
        locals = settings_add(locals, ASSIGN_REPLACE, n->string, list_dup(nullptr, values));
    list_release(names);
    list_release(values);

    // The rest of the enclosing statement list runs with the locals in place; popping them
    // afterwards restores each variable, however that list ended.
    settings_push(locals);
    List* result = evaluate(node->third, args, jump);
    settings_pop(locals);
    settings_free(locals);
    return result;
}

// ---- Targets ----------------------------------------------------------------------------

List* eval_on(ParseNode* node, ListOfLists* args, int* jump)
{
    List* l = evaluate(node->left, args, jump);
    trace_statement(5, {{"on ", l}});
    if (!l)
        return nullptr;

    // A copy, so that an "on" for a target whose settings are already current still has
    // nodes of its own to hold the values it displaces.
    Target* t = find_target(l->string);
    Settings* s = settings_copy(t->settings);
    settings_push(s);
    List* result = evaluate(node->right, args, jump);
    settings_pop(s);
    settings_free(s);
    list_release(l);
    return result;
}

List* eval_include(ParseNode* node, ListOfLists* args, int* jump)
{
    List* l = evaluate(node->left, args, jump);
    trace_statement(5, {{"include ", l}});
    if (l) {
        Target* t = find_target(l->string);
        bind_target(t);
        if (t->time || !(t->flags & NOCARE)) {
            if (include_depth >= kMaxIncludeDepth) {
                std::printf("include %s: files nested more than %d deep %s\n", t->bound_name,
                            kMaxIncludeDepth, source_position());
                exit_now(1);
            }
            ++include_depth;
            parse_file(t->bound_name);
            --include_depth;
        }
    }
    list_release(l);
    return nullptr;
}

// ---- Conditions -------------------------------------------------------------------------

int compare_lists(List* a, List* b)
{
    while (a || b) {
        const char* x = a ? a->string : "";
        const char* y = b ? b->string : "";
        int c = std::strcmp(x, y);
        if (c)
            return c;
        if (a)
            a = a->next;
        if (b)
            b = b->next;
    }
    return 0;
}

namespace {

bool has_nonempty(List* l)
{
    for (; l; l = l->next)
        if (l->string[0])
            return true;
    return false;
}

bool all_in(List* l, List* r)
{
    for (; l; l = l->next) {
        bool found = false;
        for (List* e = r; e && !found; e = e->next)
            found = !std::strcmp(l->string, e->string);
        if (!found)
            return false;
    }
    return true;
}

}  // namespace

List* eval_condition(ParseNode* node, ListOfLists* args, int* jump)
{
    int op = node->number;
    List* l = evaluate(node->left, args, jump);
    List* r = nullptr;
    bool skip = ((op == COND_AND || op == COND_IN) && !l) || (op == COND_OR && l);
    if (!skip)
        r = evaluate(node->right, args, jump);

    bool truth = false;
    switch (op) {
    case COND_NOT:
        truth = !l;
        break;
    case COND_AND:
        truth = l && r;
        break;
    case COND_OR:
        truth = l || r;
        break;
    case COND_NONEMPTY:
        truth = has_nonempty(l);
        break;
    case COND_EQUAL:
        truth = compare_lists(l, r) == 0;
        break;
    case COND_NOT_EQUAL:
        truth = compare_lists(l, r) != 0;
        break;
    case COND_LESS:
        truth = compare_lists(l, r) < 0;
        break;
    case COND_LESS_EQUAL:
        truth = compare_lists(l, r) <= 0;
        break;
    case COND_MORE:
        truth = compare_lists(l, r) > 0;
        break;
    case COND_MORE_EQUAL:
        truth = compare_lists(l, r) >= 0;
        break;
    case COND_IN:
        truth = all_in(l, r);
        break;
    default:
        break;
    }

    trace_statement(8, {{"if ", l}, {truth ? "(1) " : "(0) ", r}});

    if (!truth) {
        list_release(l);
        list_release(r);
        return nullptr;
    }
    if (l) {
        list_release(r);
        return l;
    }
    if (r)
        return r;
    return list_add(nullptr, newstr("1"), 1);
}

// ---- Control statements -----------------------------------------------------------------

List* eval_if(ParseNode* node, ListOfLists* args, int* jump)
{
    List* c = evaluate(node->left, args, jump);
    if (c) {
        list_release(c);
        return evaluate(node->right, args, jump);
    }
    return evaluate(node->third, args, jump);
}

List* eval_for(ParseNode* node, ListOfLists* args, int* jump)
{
    List* items = evaluate(node->left, args, jump);
    List* result = nullptr;
    for (List* e = items; e && !*jump; e = e->next) {
        // A global assignment: the variable keeps the last element after the loop.
        variable_set(node->word, list_add(nullptr, e->string, 1), ASSIGN_REPLACE);
        list_release(result);
        result = evaluate(node->right, args, jump);
        if (*jump == JUMP_CONTINUE)
            *jump = JUMP_NONE;
    }
    if (*jump == JUMP_BREAK || *jump == JUMP_CONTINUE)
        *jump = JUMP_NONE;
    list_release(items);
    return result;
}

List* eval_while(ParseNode* node, ListOfLists* args, int* jump)
{
    List* result = nullptr;
    while (!*jump) {
        // A loop that never ends must still give way to Ctrl-C.
        interrupt_poll();
        List* c = evaluate(node->left, args, jump);
        if (!c)
            break;
        list_release(c);
        list_release(result);
        result = evaluate(node->right, args, jump);
        if (*jump == JUMP_CONTINUE)
            *jump = JUMP_NONE;
    }
    if (*jump == JUMP_BREAK || *jump == JUMP_CONTINUE)
        *jump = JUMP_NONE;
    return result;
}

List* eval_switch(ParseNode* node, ListOfLists* args, int* jump)
{
    List* l = evaluate(node->left, args, jump);
    trace_statement(5, {{"switch ", l}});
    const char* subject = l ? l->string : "";
    List* result = nullptr;
    for (ParseNode* chain = node->right; chain; chain = chain->right) {
        ParseNode* c = chain->left;
        if (c && !glob_match(c->word, subject)) {
            result = evaluate(c->left, args, jump);
            break;
        }
    }
    list_release(l);
    return result;
}

// ---- Rules ------------------------------------------------------------------------------

List* eval_rule_definition(ParseNode* node, ListOfLists*, int*)
{
    Rule* rule = find_rule(node->word);
    List* params = nullptr;
    for (ParseNode* p = node->left; p; p = p->left)
        params = list_add(params, p->word, 1);
    trace_statement(5, {{"rule ", nullptr}, {node->word, nullptr}, {" ", params}});
    // Retain first: the new body may be the old one when a definition runs twice.
    if (node->right)
        parse_retain(node->right);
    if (rule->body)
        parse_release(rule->body);
    list_release(rule->params);
    rule->body = node->right;
    rule->params = params;
    header_rule_defined(rule);
    return nullptr;
}

List* eval_actions_definition(ParseNode* node, ListOfLists* args, int* jump)
{
    Rule* rule = find_rule(node->word);
    List* bind = evaluate(node->left, args, jump);
    if (rule->actions)
        dropstr(rule->actions);
    list_release(rule->bind_vars);
    rule->actions = node->action_text;
    rule->bind_vars = bind;
    rule->flags = static_cast<uint32_t>(node->number);
    return nullptr;
}

List* eval_rule_call(ParseNode* node, ListOfLists* args, int* jump)
{
    List* names = evaluate(node->left, args, jump);
    ListOfLists call;
    lists_clear(&call);
    for (ParseNode* a = node->right; a; a = a->left) {
        List* l = evaluate(a->right, args, jump);
        // Arguments past the ninth list are dropped without a word.
        if (call.count < 9)
            lists_add(&call, l);
        else
            list_release(l);
    }
    List* results = nullptr;
    for (List* n = names; n; n = n->next)
        results = invoke_rule(n->string, &call, results);
    list_release(names);
    lists_release(&call);
    return results;
}

List* invoke_rule(const char* name, ListOfLists* args, List* results)
{
    interrupt_poll();
    Rule* rule = find_rule(name);
    trace_statement(5, {{rule->name, nullptr}, {" ", nullptr}}, args);
    if (debug_on(5))
        ++trace_depth;

    if (!rule->actions && !rule->body) {
        record_spoil();
        std::printf("warning: unknown rule %s %s\n", rule->name, source_position());
    }

    if (rule->actions)
        action_add(rule, targetlist_from_names(nullptr, lists_get(args, 0)),
                   targetlist_from_names(nullptr, lists_get(args, 1)));

    if (rule->body) {
        if (call_depth >= kMaxCallDepth) {
            std::printf("rule %s: calls nested more than %d deep %s\n", rule->name, kMaxCallDepth,
                        source_position());
            exit_now(1);
        }
        Settings* params = nullptr;
        int i = 0;
        for (List* p = rule->params; p; p = p->next, ++i)
            params = settings_add(params, ASSIGN_REPLACE, p->string,
                                  list_dup(nullptr, lists_get(args, i)));

        // Our own reference keeps the body alive should it redefine its rule while it runs.
        ParseNode* body = rule->body;
        parse_retain(body);
        settings_push(params);
        int jump = JUMP_NONE;
        ++call_depth;
        List* result = evaluate(body, args, &jump);
        --call_depth;
        results = list_chain(results, result);
        settings_pop(params);
        settings_free(params);
        parse_release(body);
    }

    if (debug_on(5))
        --trace_depth;
    return results;
}
