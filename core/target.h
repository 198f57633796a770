// The records of the build graph: targets, rules, actions, target lists and settings, with
// the "rules" and "targets" tables that own every Rule and Target (owned by target.cc).
// Records live until the end of the run and never move, so plain pointers to them are kept.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/timestamp.h"

struct ParseNode;
struct Command;
struct Target;
struct Action;

/// Target flag bits, as the built-in rules set them and the program prints them.
enum TargetFlag : uint8_t {
    TEMPORARY = 0x01,
    NOCARE = 0x02,
    NOTFILE = 0x04,
    TOUCHED = 0x08,
    LEAVES = 0x10,
    NOUPDATE = 0x20,
    INTERNAL = 0x40,
    GRAPHED = 0x80,
};

enum class Binding : int8_t { unbound, missing, parents, exists };

/// Outdatedness verdicts; the order is significant to the analysis.
enum class Fate : int8_t {
    init,
    making,
    stable,
    newer,
    temp,
    touched,
    missing,
    needtmp,
    old,
    update,
    nofind,
    nomake
};

enum class Progress : uint8_t { unvisited, descending, waiting, running, done, semaphore };

enum class Status : int8_t { ok, failed, interrupted };

/// Why the analysis rebuilds a target, in the order its rules try them.
enum class Cause : uint8_t {
    none,       // not rebuilt
    rebuilt,    // a dependency is rebuilt (dependency)
    temporary,  // a dependency is a temporary file still present (dependency)
    missing,    // the file does not exist
    newer,      // a dependency is newer (dependency: the one that gave the newest time)
    needtmp,    // a deleted temporary whose sources are newer than its parent (dependency)
    touched,    // -t or ALWAYS
    anyhow,     // -a
    logged,     // the build log's verdict (note): its command changed, or it never finished
};

/// The first reason the analysis found for rebuilding a target; the explanation
/// (--explain) is made from it.
struct Reason {
    Reason(Cause c = Cause::none, Target* d = nullptr, const char* n = nullptr) : cause(c)
    {
        if (c == Cause::logged)
            note = n;
        else
            dependency = d;
    }

    Cause cause;
    // A logged cause has words and no dependency, every other cause at most a dependency:
    // one field holds either, which keeps every target a pointer smaller.
    union {
        Target* dependency;  // the dependency the cause names, if any
        const char* note;    // the build log's words for a logged cause
    };
};

/// A list of targets; also the shape of a semaphore's queue.
struct TargetList {
    TargetList* next;  // next node; nullptr at the end
    TargetList* tail;  // last node; meaningful in the first node only
    Target* target;
};

/// The chain of actions that update one target, in invocation order.
struct ActionList {
    ActionList* next;
    ActionList* tail;  // meaningful in the first node only
    Action* action;
};

/// One variable value attached to a target or a rule invocation.
struct Settings {
    Settings* next;
    const char* var_name;  // pooled
    List* value;           // owned by the setting
};

struct Target {
    const char* name;        // as written, grist included
    const char* bound_name;  // the file it is bound to; equal to name until bound
    ActionList* actions;     // actions that update this target
    Settings* settings;      // variables set "on" this target
    TargetList* depends;     // dependencies
    Target* includes;        // internal target holding the included files
    TimeStamp time;          // bound file's time; 0 when there is none
    TimeStamp leaf_time;     // newest leaf time below this target
    uint8_t flags;           // TargetFlag bits
    Binding binding;
    Fate fate;
    Progress progress;
    Status status;
    int32_t asynccnt;     // things still waited for; holders of a semaphore
    TargetList* parents;  // targets to notify; a semaphore's waiting queue
    Command* commands;    // commands still to run, first one next
    Target* semaphore;    // the semaphore that serialises this target's commands
    Reason reason;        // why the analysis rebuilds it
};

/// Action flag bits of a Rule; the maxline value is stored as value * 64 in the same word.
enum ActionFlag : uint32_t {
    ACTION_UPDATED = 0x01,
    ACTION_TOGETHER = 0x02,
    ACTION_IGNORE = 0x04,
    ACTION_QUIETLY = 0x08,
    ACTION_PIECEMEAL = 0x10,
    ACTION_EXISTING = 0x20,
};
constexpr uint32_t ACTION_MAXLINE_UNIT = 64;

struct Rule {
    const char* name;     // case-sensitive, pooled
    ParseNode* body;      // procedure (reference-counted), or nullptr
    const char* actions;  // command text of the actions block, or nullptr
    List* bind_vars;      // variable names of the bind clause
    List* params;         // formal parameter names
    uint32_t flags;       // ActionFlag bits plus maxline * 64
};

struct Action {
    Rule* rule;
    TargetList* targets;
    TargetList* sources;
    uint8_t built;  // commands were built for it, or it was merged into another
    Status status;
    Target* runner;  // the target whose commands run it, once built
};

/// The Rule of that name, created empty when absent.
Rule* find_rule(const char* name);
/// The Target of that name, created when absent.
Target* find_target(const char* name);
/// find_target for a name that is a pooled string already, which a new target keeps.
Target* find_target_pooled(const char* name);
/// A free-standing copy (not in the table) flagged NOTFILE and INTERNAL; it lives for the run.
Target* internal_copy(Target* t);
/// find_target, then sets TOUCHED.
void touch_target(const char* name);

TargetList* targetlist_add(TargetList* l, Target* t);
/// Gives back one node taken off a list; a later targetlist_add reuses it.
void targetlist_free_node(TargetList* node);
/// Appends the Target of each name, creating targets as needed.
TargetList* targetlist_from_names(TargetList* l, List* names);
/// Links the nodes of `second` after `l`.
TargetList* targetlist_chain(TargetList* l, TargetList* second);
ActionList* actionlist_add(ActionList* l, Action* a);
/// A new action of `rule` that makes `targets` from `sources` (both lists now its own),
/// appended to the actions of each of its targets, as invoking a rule with actions does.
Action* action_add(Rule* rule, TargetList* targets, TargetList* sources);

/// Adds or merges one setting (`value` is owned by the call); returns the first node.
Settings* settings_add(Settings* s, int mode, const char* name, List* value);
/// settings_add(s, ASSIGN_REPLACE, name, list_dup(nullptr, value)) for a pooled `name`,
/// with the same result; a setting that already holds exactly those strings is left alone.
Settings* settings_replace_copy(Settings* s, const char* name, List* value);
/// An independent copy, in reverse order.
Settings* settings_copy(Settings* s);
/// The node of `name`, or nullptr when the settings do not set it. settings_add merges, so
/// a name has one node at most, and pushing makes that node's value current.
const Settings* settings_find(const Settings* s, const char* name);
/// Makes the settings current by swapping each value with its variable.
void settings_push(Settings* s);
/// Undoes settings_push (the same swaps again).
void settings_pop(Settings* s);
/// settings_push that notes each node's variable, so that settings_pop_noted finds them
/// without looking them up again. Noted pushes nest: each is undone by the pop of the same
/// settings, latest first.
void settings_push_noted(Settings* s);
void settings_pop_noted(Settings* s);
void settings_free(Settings* s);

/// Calls `visit` with every rule, then (targets_walk) every target, in the order they were
/// first named.
void rules_walk(void (*visit)(Rule* rule, void* closure), void* closure);
void targets_walk(void (*visit)(Target* target, void* closure), void* closure);
/// A settings node put in front of `next` as it stands: no merging with a setting of the
/// same name (for rebuilding a list that was made by settings_add).
Settings* settings_prepend(Settings* next, const char* name, List* value);

/// Releases the rule table, then the target table, and every record and list node carved
/// for the graph, at the end of the run.
void rules_targets_done();
