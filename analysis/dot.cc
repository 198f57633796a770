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

// The targets one step below `t` in the picture, in order: its dependencies, without the
// includes targets that the analysis lists among them (their headers are drawn as the
// dashed edges of the file that includes them), then the headers it includes.
std::vector<Target*> children(const Target* t)
{
    std::vector<Target*> out;
    for (TargetList* d = t->depends; d; d = d->next) {
        if (!(d->target->flags & INTERNAL))
            out.push_back(d->target);
    }
    for (TargetList* h = t->includes ? t->includes->depends : nullptr; h; h = h->next) {
        if (drawn_header(h->target))
            out.push_back(h->target);
    }
    return out;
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

std::vector<Target*> graph_targets(int count, const char* const* names)
{
    std::vector<Target*> order;
    std::unordered_set<const Target*> seen;
    std::vector<Target*> stack;
    for (int i = count - 1; i >= 0; i--)
        stack.push_back(find_target(names[i]));
    while (!stack.empty()) {
        Target* t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second)
            continue;
        order.push_back(t);
        std::vector<Target*> next = children(t);  // visited in this order: pushed in reverse
        stack.insert(stack.end(), next.rbegin(), next.rend());
    }
    return order;
}

void dot_print(std::FILE* out, int count, const char* const* names)
{
    std::fprintf(out, "digraph orvy {\n");
    std::fprintf(out, "  rankdir=LR;\n  node [shape=box];\n");
    for (Target* t : graph_targets(count, names)) {
        // Targets that are no file (pseudo-targets such as all) are drawn as ellipses.
        std::fprintf(out, "  %s%s;\n", dot_quote(t->name).c_str(),
                     (t->flags & NOTFILE) ? " [shape=ellipse]" : "");
        for (TargetList* d = t->depends; d; d = d->next) {
            if (d->target->flags & INTERNAL)
                continue;
            std::string edge = "  " + dot_quote(d->target->name) + " -> " + dot_quote(t->name);
            if (const char* rule = building_rule(t, d->target))
                edge += " [label=" + dot_quote(rule) + "]";
            std::fprintf(out, "%s;\n", edge.c_str());
        }
        for (TargetList* h = t->includes ? t->includes->depends : nullptr; h; h = h->next) {
            if (drawn_header(h->target))
                std::fprintf(out, "  %s -> %s [style=dashed];\n",
                             dot_quote(h->target->name).c_str(), dot_quote(t->name).c_str());
        }
    }
    std::fprintf(out, "}\n");
}
