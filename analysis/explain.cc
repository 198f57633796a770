// The explanation of a rebuild. A reason names a dependency; the line names what is behind
// it: a newer time that came through includes targets (headers) or other targets without a
// file of their own is traced down to the file that has it, and a dependency rebuilt
// without commands of its own (an archive member, a pseudo target) passes on its own
// reason. What was passed through is listed after "via", outermost first.
#include "analysis/explain.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The file behind the newer time of `d`: `d` itself when it is an existing file, else the
// dependency that gave it its time (its newest), and so on down. An includes target bears
// its owner's name, so passing through it names the source that included the header.
const Target* newest_file(const Target* d, std::vector<const Target*>* via)
{
    std::unordered_set<const Target*> seen;  // a cycle of such targets ends the search
    while (d->binding != Binding::exists && seen.insert(d).second) {
        const Target* next = nullptr;
        for (const TargetList* c = d->depends; c && !next; c = c->next)
            if (c->target->time == d->time)
                next = c->target;
        if (!next)
            break;
        via->push_back(d);
        d = next;
    }
    return d;
}

std::string name_of(const Target* t) { return t ? t->name : "?"; }

// The dependency a reason names; a logged reason holds the log's words in its place.
const Target* named_dependency(const Reason& r)
{
    return r.cause == Cause::logged ? nullptr : r.dependency;
}

constexpr const char* kWillBeRebuilt = " will be rebuilt";

}  // namespace

void explain_target(const Target* t, const Target* parent)
{
    // Follow dependencies rebuilt without commands of their own to the one whose reason
    // answers for `t`.
    std::vector<const Target*> via;
    const Target* at = t;
    std::unordered_set<const Target*> seen;
    for (;;) {
        Cause c = at->reason.cause;
        const Target* d = named_dependency(at->reason);
        if ((c != Cause::rebuilt && c != Cause::temporary) || !d || d->actions ||
            d->reason.cause == Cause::none || !seen.insert(at).second)
            break;
        if (at != t)
            via.push_back(at);
        at = d;
    }
    const bool own = at == t;
    const Target* d = named_dependency(at->reason);
    // A reason that names a dependency of `at` keeps `at` in the chain; one that is about
    // `at` itself makes it the subject.
    auto through = [&] {
        if (!own)
            via.push_back(at);
    };

    // `at` itself is rebuilt, though not by commands of its own: said so when its own
    // reason cannot be put in the words of the line about `t`.
    const std::string rebuilt_too = name_of(at) + kWillBeRebuilt;

    std::string text;
    switch (at->reason.cause) {
    case Cause::none:
        return;
    case Cause::rebuilt:
        through();
        text = name_of(d) + kWillBeRebuilt;
        break;
    case Cause::temporary:
        through();
        text = "temporary " + name_of(d) + " is still there";
        break;
    case Cause::newer:
        through();
        text = name_of(d ? newest_file(d, &via) : d) + " is newer";
        break;
    case Cause::needtmp:
        text = own ? "rebuilt temporary, " + name_of(d ? newest_file(d, &via) : d) +
                         " is newer than " + name_of(parent)
                   : rebuilt_too;
        break;
    case Cause::missing:
        text = own ? "missing" : name_of(at) + " is missing";
        break;
    case Cause::touched:
        text = std::string(own ? "" : name_of(at) + " is ") + "touched (-t or ALWAYS)";
        break;
    case Cause::anyhow:
        text = "rebuilding everything (-a)";
        break;
    case Cause::logged:
        // The log keeps only targets with commands of their own, so `at` is `t` here.
        text = own ? at->reason.note : rebuilt_too;
        break;
    }

    // An includes target of the target itself bears its name: no news in the chain.
    std::string chain;
    for (const Target* v : via) {
        if (std::strcmp(v->name, t->name) == 0)
            continue;
        chain += chain.empty() ? " (via " : ", ";
        chain += v->name;
    }
    if (!chain.empty())
        chain += ")";
    std::printf("%s: %s%s\n", t->name, text.c_str(), chain.c_str());
}
