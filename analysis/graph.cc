// The judged dependency graph as an indented tree, for debug level 10. Every target is
// printed once, where the walk first meets it; GRAPHED marks the printed ones for the rest of
// the run. The walk keeps its own stack so that deep graphs cannot exhaust the native one.
#include "analysis/graph.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/make.h"
#include "core/target.h"

namespace {

constexpr int kMaxIndent = 16;

const char* indent(int depth)
{
    static const char blanks[] = "                ";  // kMaxIndent blanks
    return blanks + kMaxIndent - std::min(std::max(depth, 0), kMaxIndent);
}

// The dump shows times as the 32-bit counts of seconds that older tools printed, whatever
// finer precision the analysis compared them at.
int time32(TimeStamp time)
{
    return static_cast<int32_t>(static_cast<uint32_t>(timestamp_seconds(time)));
}

const char* fate_sentence(Fate fate)
{
    switch (fate) {
    case Fate::stable:
        return "  %s       : Stable\n";
    case Fate::newer:
        return "  %s       : Newer\n";
    case Fate::temp:
        return "  %s       : Up to date temp file\n";
    case Fate::touched:
        return "  %s       : Been touched, updating it\n";
    case Fate::missing:
        return "  %s       : Missing, creating it\n";
    case Fate::old:
        return "  %s       : Outdated, updating it\n";
    case Fate::update:
        return "  %s       : Updating it\n";
    case Fate::nofind:
        return "  %s       : Can't find it\n";
    case Fate::nomake:
        return "  %s       : Can't make it\n";
    default:
        return nullptr;
    }
}

// Prints the block of one target: its name, location, fate, time, flags and dependencies.
// False when the target is not to be walked (already printed, or never named or bound).
bool print_block(Target* t, int depth)
{
    if (t->flags & GRAPHED)
        return false;
    if (!t->name || !t->bound_name)
        return false;
    t->flags |= GRAPHED;

    const char* in = indent(depth);
    bool rebuilt = t->fate == Fate::touched || t->fate == Fate::missing || t->fate == Fate::old ||
                   t->fate == Fate::update;
    std::fputs(rebuilt ? "->" : "  ", stdout);
    if (t->flags & INTERNAL)
        std::printf("%s%2d Name: (internal) %s\n", in, depth, t->name);
    else
        std::printf("%s%2d Name: %s\n", in, depth, t->name);
    if (std::strcmp(t->name, t->bound_name) != 0)
        std::printf("  %s    Loc: %s\n", in, t->bound_name);
    if (const char* sentence = fate_sentence(t->fate))
        std::printf(sentence, in);
    std::printf("  %s  Times: ", in);
    std::printf("(time:%d)\n", time32(t->time));

    static const struct {
        uint8_t flag;
        const char* word;
    } kFlagWords[] = {{TEMPORARY, "TEMPORARY "}, {NOCARE, "NOCARE "}, {NOTFILE, "NOTFILE "},
                      {TOUCHED, "TOUCHED "},     {LEAVES, "LEAVES "}, {NOUPDATE, "NOUPDATE "},
                      {INTERNAL, "INTERNAL "}};
    if (t->flags & (TEMPORARY | NOCARE | NOTFILE | TOUCHED | LEAVES | NOUPDATE | INTERNAL)) {
        std::printf("  %s       : ", in);
        for (const auto& fw : kFlagWords)
            if (t->flags & fw.flag)
                std::fputs(fw.word, stdout);
        std::fputs("\n", stdout);
    }

    for (TargetList* c = t->depends; c; c = c->next) {
        Target* d = c->target;
        std::printf("  %s       : Depends on %s (%s) ", in, d->name, fate_name(d->fate));
        std::printf("(time:%d)\n", time32(d->time));
    }
    if (Target* inc = t->includes) {
        std::printf("  %s       : Includes %s (%s) ", in, inc->name, fate_name(inc->fate));
        std::printf("(time:%d)\n", time32(inc->time));
    }
    return true;
}

// A target whose block is printed and whose dependencies are being walked; `at` is the next
// dependency to walk.
struct Frame {
    Target* t;
    int depth;
    TargetList* at;
};

}  // namespace

void dump_target_graph(Target* t, int depth)
{
    // Depth first: the dependencies in order, each one's whole tree before the next, then
    // the includes target in place of the finished target.
    std::vector<Frame> stack;
    if (print_block(t, depth))
        stack.push_back(Frame{t, depth, t->depends});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.at) {
            Target* d = f.at->target;
            int child_depth = f.depth + 1;
            f.at = f.at->next;
            if (print_block(d, child_depth))
                stack.push_back(Frame{d, child_depth, d->depends});  // f is not used after
            continue;
        }
        Target* inc = f.t->includes;
        int inc_depth = f.depth + 1;
        stack.pop_back();
        if (inc && print_block(inc, inc_depth))
            stack.push_back(Frame{inc, inc_depth, inc->depends});
    }
}
