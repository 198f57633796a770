// The update scheduler. The walk is naturally recursive and re-entrant: descending calls
// notify, notify calls exec, a finished target notifies its parents, and a command's end
// (reported from inside the wait for a free slot) runs the next command or finishes the
// target. Here every such call that can nest is a frame on one explicit stack, run last-in
// first-out, so the order of commands and messages is the recursive one while a graph
// 100,000 targets deep or 1,000,000 wide costs heap, not native stack. The counters are
// module-wide.
#include "execution/make1.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "analysis/buildlog.h"
#include "core/interrupt.h"
#include "core/options.h"
#include "core/target.h"
#include "execution/command.h"
#include "execution/exec.h"

namespace {

// What a frame does when it comes to the top of the stack.
enum class Step : uint8_t {
    descend,         // the first visit of `t` from `parent`
    descend_deps,    // descend into `at` and the dependencies after it, then notify `t`
    notify,          // one thing `t` waited for has finished
    exec,            // start the next command of `t` or finish it
    done,            // the first command of `t` ended with `status`
    notify_parents,  // notify `at` and the parents after it
    wait_slot,       // reap commands until a slot is free, as a start that blocks would
    drain,           // reap commands until none runs
};

struct Frame {
    Step step;
    int status;
    Target* t;
    Target* parent;
    TargetList* at;
};

std::vector<Frame> stack;

int update_count = 0;  // targets the analysis found to update: 100% of the progress line
int acted_on = -1;     // targets make1 would build or fail; -1 when nobody counted them
int failed = 0;
int skipped = 0;
int total = 0;  // targets whose commands were built
int made = 0;
int stop = 0;  // never reset: once raised, no further target is taken up

const char* plural(int n) { return n == 1 ? "" : "s"; }

void push(Step step, Target* t, Target* parent = nullptr, TargetList* at = nullptr, int status = 0)
{
    stack.push_back(Frame{step, status, t, parent, at});
}

bool to_be_built(Fate fate)
{
    return fate == Fate::touched || fate == Fate::missing || fate == Fate::needtmp ||
           fate == Fate::old || fate == Fate::update;
}

// Given to process execution with every command; runs inside exec_wait. The command's
// completion is handled as soon as exec_wait returns, on top of the frame that waited.
void command_ended(void* closure, int status)
{
    push(Step::done, static_cast<Target*>(closure), nullptr, nullptr, status);
}

// Deletes the file `name`, never a directory: a target that is one stays on every system,
// though POSIX remove() would take an empty one away. A link goes, not what it points to.
bool remove_file(const char* name)
{
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(name, ec)))
        return false;
    return std::remove(name) == 0;
}

void make1_descend(Target* t, Target* parent)
{
    if (debug_on(4))
        std::printf("Make1a (descend): %s\n", t->name);

    // A dependency still being descended closes a cycle; one that is done or a semaphore
    // has nothing left to wait for.
    if (parent && (t->progress == Progress::unvisited || t->progress == Progress::waiting ||
                   t->progress == Progress::running)) {
        t->parents = targetlist_add(t->parents, parent);
        parent->asynccnt++;
    }
    if (t->progress != Progress::unvisited)
        return;

    // The extra count keeps the target from starting while its dependencies are descended.
    t->asynccnt = 1;
    t->progress = Progress::descending;
    push(Step::descend_deps, t, nullptr, t->depends);
}

void make1_notify(Target* t);

// A step whose frame would be the next one taken off the stack is called directly instead,
// which is the same thing done cheaper. Only steps that never call back up do so: descend
// deps calls descend and notify, notify calls exec, notify parents calls notify, and
// nothing calls descend deps, so the native stack stays a few frames deep.
void make1_descend_deps(Target* t, TargetList* at)
{
    // A dependency visited before only takes note of `t`, so the walk goes on past it here;
    // only a new one is descended into before the rest. One that is done (most of them, on
    // a walk with little to do) takes no note at all, and needs no call unless traced.
    const bool traced = debug_on(4);
    for (; at && !stop; at = at->next) {
        const Progress progress = at->target->progress;
        if (progress == Progress::unvisited) {
            push(Step::descend_deps, t, nullptr, at->next);
            make1_descend(at->target, t);
            return;
        }
        if (traced || progress == Progress::waiting || progress == Progress::running)
            make1_descend(at->target, t);
    }
    t->progress = Progress::waiting;
    make1_notify(t);
}

void make1_exec(Target* t);

void make1_notify(Target* t)
{
    if (debug_on(4))
        std::printf("Make1b ( notify): %s (count: %d)\n", t->name, t->asynccnt);

    // A request to end the run stops the taking up of targets, even while no command runs
    // to report it.
    if (!stop && interrupt_count())
        stop++;
    if (--t->asynccnt || stop)
        return;

    // An action of this target already running under another one has not made its files
    // yet: the target waits for that runner as for a dependency, then takes its outcome.
    for (ActionList* a = t->actions; a; a = a->next) {
        Target* runner = a->action->runner;
        if (runner && runner != t && runner->progress != Progress::done) {
            runner->parents = targetlist_add(runner->parents, t);
            t->asynccnt = 1;
            return;
        }
    }

    Target* sem = t->semaphore;
    if (sem && sem->asynccnt) {
        sem->parents = targetlist_add(sem->parents, t);
        t->asynccnt = 1;
        if (debug_on(4))
            std::printf("SEM: %s is busy, delaying launch of %s\n", sem->name, t->name);
        return;
    }

    const char* failed_name = "dependents";
    for (TargetList* d = t->depends; d; d = d->next) {
        if (d->target->status > t->status) {
            t->status = d->target->status;
            failed_name = d->target->name;
        }
    }

    if ((t->flags & NOCARE) && t->status == Status::failed) {
        std::printf("...dependency on %s failed, but don't care...\n", t->name);
        t->status = Status::ok;
    }

    if (t->status == Status::failed && t->actions && to_be_built(t->fate)) {
        skipped++;
        std::printf("...skipped %s for lack of %s...\n", t->name, failed_name);
    }

    if (t->status == Status::ok) {
        if (t->fate == Fate::temp) {
            if (debug_on(12))
                std::printf("...using %s...\n", t->name);
        } else if (to_be_built(t->fate)) {
            if (t->actions) {
                total++;
                if (debug_on(1) && total % 100 == 0)
                    std::printf("...on %dth target...\n", total);
                settings_push(t->settings);
                t->commands = build_commands(t->actions);
                settings_pop(t->settings);
                for (ActionList* a = t->actions; a; a = a->next)
                    if (a->action->built && !a->action->runner)
                        a->action->runner = t;
                buildlog_starting(t);
                t->progress = Progress::running;
            }
        } else if (t->fate == Fate::nofind || t->fate == Fate::nomake) {
            t->status = Status::failed;
        }
    }

    // Taken whatever the outcome, so that the release in make1_exec always balances.
    if (sem) {
        sem->asynccnt++;
        if (debug_on(4))
            std::printf("SEM: %s now used by %s\n", sem->name, t->name);
    }

    make1_exec(t);
}

void announce(const Command* cmd)
{
    float percent =
        static_cast<float>(static_cast<double>(made + failed + skipped) * 99 / update_count);
    std::printf("[%2.0f%%] %s ", percent, cmd->rule->name);
    for (List* l = lists_get(const_cast<ListOfLists*>(&cmd->args), 0); l; l = l->next)
        std::printf("%s ", l->string);
    std::printf("\n");
}

void make1_exec(Target* t)
{
    if (debug_on(4))
        std::printf("Make1c (   exec): %s\n", t->name);

    Command* cmd = t->commands;
    if (cmd && t->status == Status::ok) {
        if (debug_on(1) && (!(cmd->rule->flags & ACTION_QUIETLY) || debug_on(12)))
            announce(cmd);
        if (debug_on(13))
            std::printf("%s\n", cmd->text.c_str());
        if (run_options.command_file)
            std::fprintf(run_options.command_file, "%s", cmd->text.c_str());

        if (run_options.dry_run) {
            push(Step::done, t, nullptr, nullptr, 0);
        } else {
            // The child writes to the same console: what we printed must come out first.
            std::fflush(stdout);
            exec_start(cmd->text.data(), command_ended, t, cmd->shell);
            push(Step::wait_slot, t);
        }
        return;
    }

    // An action shared by several targets hands its failure to all of them.
    for (ActionList* a = t->actions; a; a = a->next)
        if (a->action->status > t->status)
            t->status = a->action->status;
    for (ActionList* a = t->actions; a; a = a->next)
        if (a->action->status < t->status)
            a->action->status = t->status;

    if (t->progress == Progress::running) {
        if (t->status == Status::ok) {
            buildlog_finished(t);
            made++;
        } else if (t->status == Status::failed)
            failed++;
    }
    t->progress = Progress::done;

    // The parents are notified after the target that takes over the semaphore.
    push(Step::notify_parents, t, nullptr, t->parents);

    Target* sem = t->semaphore;
    if (sem) {
        sem->asynccnt--;
        if (debug_on(4))
            std::printf("SEM: %s is now free\n", sem->name);
        if (TargetList* first = sem->parents) {
            sem->parents = first->next;
            if (sem->parents)
                sem->parents->tail = first->tail;
            Target* next = first->target;
            targetlist_free_node(first);
            if (debug_on(4))
                std::printf("SEM: now launching %s\n", next->name);
            push(Step::notify, next);
        }
    }
}

void make1_notify_parents(TargetList* at)
{
    if (!at)
        return;
    push(Step::notify_parents, nullptr, nullptr, at->next);
    make1_notify(at->target);
}

void make1_done(Target* t, int status)
{
    if (debug_on(4))
        std::printf("Make1d (   done): %s\n", t->name);

    Command* cmd = t->commands;
    const uint32_t flags = cmd->rule->flags;
    List* targets = lists_get(&cmd->args, 0);

    if (status == 1 && (flags & ACTION_IGNORE))
        status = 0;

    if (status == 1 && debug_on(1)) {
        if (!debug_on(13))
            std::printf("%s\n", cmd->text.c_str());
        std::printf("...failed %s ", cmd->rule->name);
        for (List* l = targets; l; l = l->next)
            std::printf("%s ", l->string);
        std::printf("...\n");
        if (run_options.quit_on_failure)
            stop++;
    }
    if (status == 2)
        stop++;

    // A failed command may have left a half-written target behind; an updated action
    // (a library being added to) keeps its file.
    if (status != 0 && !(flags & ACTION_UPDATED)) {
        for (List* l = targets; l; l = l->next)
            if (remove_file(l->string))
                std::printf("...removing %s\n", l->string);
    }

    t->status = static_cast<Status>(status);
    t->commands = cmd->next;
    if (t->commands)
        t->commands->tail = cmd->tail;
    command_free(cmd);

    push(Step::exec, t);
}

// Holds the frame below it until a slot is free. exec_wait runs the callback of the command
// it reaped, which pushes that command's completion on top of this frame.
void make1_wait_slot(Step step)
{
    if (step == Step::wait_slot && exec_slot_free())
        return;
    push(step, nullptr);
    if (!exec_wait())
        stack.pop_back();
}

void run()
{
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        switch (f.step) {
        case Step::descend:
            make1_descend(f.t, f.parent);
            break;
        case Step::descend_deps:
            make1_descend_deps(f.t, f.at);
            break;
        case Step::notify:
            make1_notify(f.t);
            break;
        case Step::exec:
            make1_exec(f.t);
            break;
        case Step::done:
            make1_done(f.t, f.status);
            break;
        case Step::notify_parents:
            make1_notify_parents(f.at);
            break;
        case Step::wait_slot:
        case Step::drain:
            make1_wait_slot(f.step);
            break;
        }
    }
}

}  // namespace

void make1_set_update_count(int count) { update_count = count; }

void make1_set_acted_on(int count) { acted_on = count; }

int make1(Target* t)
{
    failed = skipped = total = made = 0;

    // The drain runs once the descent has returned, as a loop after it would.
    push(Step::drain, nullptr);
    // Where nothing is to be built and nothing fails, a walk would only mark every target
    // done and print nothing but the traces of levels 4 and 12 (a null build of a large tree
    // spends most of make1 on it), so it is left out unless those are on. Only its check for
    // a request to end the run is kept.
    if (acted_on != 0 || debug_on(4) || debug_on(12))
        push(Step::descend, t);
    else if (!stop && interrupt_count())
        stop++;
    run();

    remove_batch_files();

    if (debug_on(1)) {
        if (failed)
            std::printf("...failed updating %d target%s...\n", failed, plural(failed));
        if (skipped)
            std::printf("...skipped %d target%s...\n", skipped, plural(skipped));
        if (made)
            std::printf("...updated %d target%s...\n", made, plural(made));
    }

    return total != made ? 1 : 0;
}
