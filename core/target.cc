// The rule and target registries, list building for the graph, and target settings.
// Rules and targets are table records and never move; internal copies, actions and list
// nodes are carved out of blocks and live until the end of the run.
#include "core/target.h"

#include <cstring>
#include <type_traits>

#include "core/carver.h"
#include "core/hash.h"
#include "core/strpool.h"
#include "core/variable.h"

static_assert(std::is_trivially_copyable_v<Rule>, "the table copies records bytewise");
static_assert(std::is_trivially_copyable_v<Target>, "the table copies records bytewise");

namespace {

HashTable* rules;
HashTable* targets;

Carver<Target> internal_targets;
Carver<TargetList> targetlist_nodes;
Carver<ActionList> actionlist_nodes;
Carver<Action> actions;
TargetList* free_targetlist_nodes = nullptr;  // given back by targetlist_free_node

// Settings nodes given back by settings_free, for reuse: every "on" statement copies a
// target's settings and frees the copy again, and a heap allocation for each node cost
// more than the rest of the copy. No node goes back to the heap, so new ones are carved
// out of blocks, as list nodes are.
Settings* free_settings = nullptr;
Carver<Settings, false> settings_nodes;

Settings* settings_node(Settings* next, const char* name, List* value)
{
    Settings* s = free_settings;
    if (s)
        free_settings = s->next;
    else
        s = settings_nodes.take();
    s->next = next;
    s->var_name = name;
    s->value = value;
    return s;
}

}  // namespace

Rule* find_rule(const char* name)
{
    if (!rules)
        rules = table_new(sizeof(Rule), "rules");
    Rule r{};
    r.name = name;
    Rule* record = &r;
    if (!table_find(rules, &record, 1))
        record->name = newstr(name);
    return record;
}

namespace {

Target* find_or_make_target(const char* name, bool pooled)
{
    if (!targets)
        targets = table_new(sizeof(Target), "targets", TableGrowth::compact);
    Target t{};
    t.name = name;
    Target* record = &t;
    if (!table_find(targets, &record, 1)) {
        record->name = pooled ? name : newstr(name);
        record->bound_name = record->name;
    }
    return record;
}

}  // namespace

Target* find_target(const char* name) { return find_or_make_target(name, false); }

Target* find_target_pooled(const char* name) { return find_or_make_target(name, true); }

void rules_walk(void (*visit)(Rule* rule, void* closure), void* closure)
{
    table_walk(rules, visit, closure);
}

void targets_walk(void (*visit)(Target* target, void* closure), void* closure)
{
    table_walk(targets, visit, closure);
}

Settings* settings_prepend(Settings* next, const char* name, List* value)
{
    return settings_node(next, name, value);
}

Target* internal_copy(Target* t)
{
    Target* copy = internal_targets.take();
    copy->name = sharestr(t->name);
    copy->bound_name = sharestr(t->bound_name);
    copy->flags = NOTFILE | INTERNAL;
    return copy;
}

void touch_target(const char* name) { find_target(name)->flags |= TOUCHED; }

TargetList* targetlist_add(TargetList* l, Target* t)
{
    TargetList* node = free_targetlist_nodes;
    if (node)
        free_targetlist_nodes = node->next;
    else
        node = targetlist_nodes.take();
    *node = TargetList{nullptr, nullptr, t};
    return list_append_node(l, node);
}

void targetlist_free_node(TargetList* node)
{
    node->next = free_targetlist_nodes;
    free_targetlist_nodes = node;
}

TargetList* targetlist_from_names(TargetList* l, List* names)
{
    for (; names; names = names->next)
        l = targetlist_add(l, find_target(names->string));
    return l;
}

TargetList* targetlist_chain(TargetList* l, TargetList* second)
{
    return list_chain_nodes(l, second);
}

ActionList* actionlist_add(ActionList* l, Action* a)
{
    ActionList* node = actionlist_nodes.take();
    node->action = a;
    return list_append_node(l, node);
}

Action* action_add(Rule* rule, TargetList* targets, TargetList* sources)
{
    Action* a = actions.take();
    a->rule = rule;
    a->targets = targets;
    a->sources = sources;
    for (TargetList* t = targets; t; t = t->next)
        t->target->actions = actionlist_add(t->target->actions, a);
    return a;
}

Settings* settings_add(Settings* s, int mode, const char* name, List* value)
{
    for (Settings* v = s; v; v = v->next) {
        if (std::strcmp(v->var_name, name) != 0)
            continue;
        switch (mode) {
        case ASSIGN_APPEND:
            v->value = list_chain(v->value, value);
            break;
        case ASSIGN_DEFAULT:
            // A setting that exists is kept even when empty: "default" on a target means
            // "unless this target already has the variable".
            list_release(value);
            break;
        default:
            list_release(v->value);
            v->value = value;
            break;
        }
        return s;
    }
    return settings_node(s, newstr(name), value);
}

Settings* settings_replace_copy(Settings* s, const char* name, List* value)
{
    // Every name held is pooled, as `name` is: equal names are the same pointer.
    for (Settings* v = s; v; v = v->next) {
        if (v->var_name != name)
            continue;
        List* a = v->value;
        List* b = value;
        for (; a && b && a->string == b->string; a = a->next, b = b->next) {
        }
        if (a || b) {
            list_release(v->value);
            v->value = list_dup(nullptr, value);
        }
        return s;
    }
    return settings_node(s, sharestr(name), list_dup(nullptr, value));
}

Settings* settings_copy(Settings* s)
{
    Settings* copy = nullptr;
    for (; s; s = s->next)
        copy = settings_node(copy, sharestr(s->var_name), list_dup(nullptr, s->value));
    return copy;
}

const Settings* settings_find(const Settings* s, const char* name)
{
    // Most names differ in their first letter: that test spares the call.
    for (; s; s = s->next)
        if (s->var_name[0] == name[0] && std::strcmp(s->var_name, name) == 0)
            return s;
    return nullptr;
}

void settings_push(Settings* s)
{
    for (; s; s = s->next)
        s->value = variable_swap(s->var_name, s->value);
}

void settings_pop(Settings* s)
{
    // Swapping again hands every variable its own value back and every node its setting.
    settings_push(s);
}

namespace {

// The variables of the nodes of every noted push not yet popped, in push order.
std::vector<Variable*> noted;

}  // namespace

void settings_push_noted(Settings* s)
{
    for (; s; s = s->next) {
        Variable* v = variable_record(s->var_name);
        s->value = variable_record_swap(v, s->value);
        noted.push_back(v);
    }
}

void settings_pop_noted(Settings* s)
{
    size_t count = 0;
    for (Settings* v = s; v; v = v->next)
        ++count;
    size_t at = noted.size() - count;
    for (; s; s = s->next)
        s->value = variable_record_swap(noted[at++], s->value);
    noted.resize(noted.size() - count);
}

void settings_free(Settings* s)
{
    while (s) {
        Settings* next = s->next;
        dropstr(s->var_name);
        list_release(s->value);
        s->next = free_settings;
        free_settings = s;
        s = next;
    }
}

void rules_targets_done()
{
    table_free(rules);
    rules = nullptr;
    table_free(targets);
    targets = nullptr;
    internal_targets.release();
    targetlist_nodes.release();
    actionlist_nodes.release();
    actions.release();
    free_targetlist_nodes = nullptr;
}
