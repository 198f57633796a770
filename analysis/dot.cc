// The DOT picture of the graph. A target is printed once however many paths reach it, depth
// first in the order of its dependencies, and the walk keeps its own stack, so deep chains
// of dependencies need no native stack.
#include "analysis/dot.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/target.h"

namespace {

// The rule of an action of `t` that has `d` among its sources, or nullptr.
const char* building_rule(const Target* t, const Target* d)
{
    for (ActionList* a = t->actions; a; a = a->next) {
        for (TargetList* s = a->action->sources; s; s = s->next) {
            if (s->target == d)
                return a->action->rule->name;
        }
    }
    return nullptr;
}

// Whether the header `h` belongs in the picture. Headers the project cannot build and does
// not hold (never found, or found by an absolute path such as the system's) would only crowd
// it; the includes target of a header shows up here too and is left to that header.
bool drawn_header(const Target* h)
{
    if (h->flags & INTERNAL)
        return false;
    if (!(h->flags & NOCARE) || h->actions)
        return true;
    return h->binding == Binding::exists && !std::filesystem::path(h->bound_name).is_absolute();
}

}  // namespace

std::string dot_quote(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; p++) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + "\"";
}

void dot_print(int count, const char* const* names)
{
    std::printf("digraph orvy {\n");
    std::printf("  rankdir=LR;\n  node [shape=box];\n");
    std::unordered_set<const Target*> seen;
    std::vector<Target*> stack;
    for (int i = count - 1; i >= 0; i--)
        stack.push_back(find_target(names[i]));
    while (!stack.empty()) {
        Target* t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second)
            continue;
        // Targets that are no file (pseudo-targets such as all) are drawn as ellipses.
        std::printf("  %s%s;\n", dot_quote(t->name).c_str(),
                    (t->flags & NOTFILE) ? " [shape=ellipse]" : "");
        std::vector<Target*> next;  // visited in this order, so pushed in reverse
        for (TargetList* d = t->depends; d; d = d->next) {
            // The analysis lists a dependency's includes target among the dependencies as
            // well; its headers are drawn as the dashed edges of the file that includes them.
            if (d->target->flags & INTERNAL)
                continue;
            std::string edge = "  " + dot_quote(d->target->name) + " -> " + dot_quote(t->name);
            if (const char* rule = building_rule(t, d->target))
                edge += " [label=" + dot_quote(rule) + "]";
            std::printf("%s;\n", edge.c_str());
            next.push_back(d->target);
        }
        if (t->includes) {
            for (TargetList* h = t->includes->depends; h; h = h->next) {
                if (!drawn_header(h->target))
                    continue;
                std::printf("  %s -> %s [style=dashed];\n", dot_quote(h->target->name).c_str(),
                            dot_quote(t->name).c_str());
                next.push_back(h->target);
            }
        }
        stack.insert(stack.end(), next.rbegin(), next.rend());
    }
    std::printf("}\n");
}
