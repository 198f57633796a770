// Process execution: a table of 64 slots, each holding one running child and the callback
// to run when it ends. Long, multi-line and KIVSHELL commands go through the slot's own
// script file in the temporary directory. A command that ends after a request to end the
// run (core/interrupt.h) is reported interrupted. Above one job each child writes into a
// pipe, and its output comes out whole when it ends, so that parallel commands never mix
// their lines. Under make's jobserver the slots in use are bounded by the tokens held, not
// by -j.
#include "execution/exec.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/options.h"
#include "execution/jobserver.h"
#include "platform/platform.h"

namespace {

constexpr int kSlots = 64;
// Longer direct commands go through a script file, clear of cmd.exe's line limits.
constexpr size_t kMaxDirect = 996;
// Words of KIVSHELL beyond this are ignored.
constexpr int kMaxShellWords = 32;

struct Slot {
    ProcessHandle process = 0;  // the running child; 0 when the slot is free
    ExecCallback callback = nullptr;
    void* closure = nullptr;
    std::string script;           // this slot's script file; named on first use, then kept
    PipeHandle output = kNoPipe;  // the child's output pipe when it is captured
    std::string text;             // what the child has written into it so far
};

Slot slots[kSlots];
int running = 0;                   // occupied slots
ProcessHandle wait_array[kSlots];  // the handles of one wait, in slot order
CapturedChild captured[kSlots];    // the same for a capturing wait
// A slot was asked for and no token was free: the next wait also watches the jobserver.
bool token_wanted = false;

// The slots in use: the first max_jobs of them, never more than the table holds. Under
// the jobserver the tokens bound the running commands, and any slot may be used.
int slot_limit()
{
    int jobs = run_options.max_jobs;
    if (jobserver_active())
        jobs = kSlots;
    return jobs < kSlots ? jobs : kSlots;
}

// With one job at a time the child writes to our streams as it goes.
bool captures_output() { return run_options.max_jobs > 1 || jobserver_active(); }

// "!!" becomes the two-digit slot number, so that parallel commands can name files of
// their own. The replacement has the same length, so it is done in place.
void replace_slot_marks(char* text, int slot)
{
    for (char* p = text; (p = std::strstr(p, "!!")) != nullptr; p += 2) {
        p[0] = static_cast<char>('0' + slot / 10);
        p[1] = static_cast<char>('0' + slot % 10);
    }
}

const std::string& script_name(int slot)
{
    Slot& s = slots[slot];
    if (s.script.empty()) {
        s.script = platform_temp_directory();
        s.script += platform_dir_separator();
        s.script += "kiv" + std::to_string(platform_process_id()) + "cmd" + std::to_string(slot);
        s.script += platform_script_suffix();
    }
    return s.script;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One line (nothing but white space after the first newline), short enough, and no shell
// of the user's: the interpreter takes the text on its command line.
bool runs_direct(const char* text, List* shell)
{
    if (shell)
        return false;
    if (std::strlen(text) > kMaxDirect)
        return false;
    const char* nl = std::strchr(text, '\n');
    if (!nl)
        return true;
    for (const char* p = nl; *p; ++p)
        if (!is_blank(*p))
            return false;
    return true;
}

void write_script(const std::string& name, const char* text)
{
    if (!platform_write_script(name.c_str(), text)) {
        std::fprintf(stderr, "Kiv: Couldn't open temp file: %s\n", name.c_str());
        exit_now(1);
    }
}

// The arguments for KIVSHELL's words: "!" words become the job number (slot + 1), "%"
// words the script file, which is appended when no word asked for it.
void shell_args(List* shell, int slot, const std::string& script, std::string* job,
                std::vector<const char*>* argv)
{
    *job = std::to_string(slot + 1);
    bool placed = false;
    int words = 0;
    for (List* l = shell; l && words < kMaxShellWords; l = l->next, ++words) {
        const char* arg = l->string;
        if (arg[0] == '!') {
            arg = job->c_str();
        } else if (arg[0] == '%') {
            arg = script.c_str();
            placed = true;
        }
        if (debug_on(4))
            std::printf("argv[%d] = '%s'\n", words, arg);
        argv->push_back(arg);
    }
    if (!placed)
        argv->push_back(script.c_str());
}

}  // namespace

bool exec_slot_free()
{
    if (running >= slot_limit())
        return false;
    // The first command runs on the slot make gave this program, every other one on a token.
    if (!jobserver_active() || running < 1 + jobserver_tokens() || jobserver_acquire())
        return true;
    token_wanted = true;
    return false;
}

void exec_start(char* text, ExecCallback callback, void* closure, List* shell)
{
    int slot = 0;
    const int limit = slot_limit();
    while (slot < limit && slots[slot].process != 0)
        ++slot;
    if (slot >= limit) {
        std::printf("no slots for child!\n");
        exit_now(1);
    }

    replace_slot_marks(text, slot);
    const std::string& script = script_name(slot);
    while (is_blank(*text))
        ++text;

    std::vector<const char*> argv;
    std::string job;
    std::string line;
    if (runs_direct(text, shell)) {
        // Only white space follows the line end. cmd.exe on Windows ignores it, but not every
        // interpreter does (wine's takes the newline into an echo), so none is passed on.
        line.assign(text, std::strcspn(text, "\n"));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const char* args[3];
        argv.assign(args, args + platform_command_argv(line.c_str(), args));
    } else {
        write_script(script, text);
        if (shell) {
            shell_args(shell, slot, script, &job, &argv);
        } else {
            const char* args[3];
            argv.assign(args, args + platform_script_argv(script.c_str(), args));
        }
    }

    ++running;

    // The child writes to the same streams; what we printed so far must come out first.
    std::fflush(stdout);
    std::fflush(stderr);
    ProcessHandle child;
    PipeHandle output = kNoPipe;
    std::string error;
    const int argc = static_cast<int>(argv.size());
    bool started = captures_output()
                       ? platform_spawn_captured(argv.data(), argc, &child, &output, &error)
                       : platform_spawn(argv.data(), argc, &child, &error);
    if (!started) {
        std::fprintf(stderr, "spawn: %s\n", error.c_str());
        // The run ends here, before remove_batch_files could clean up after this slot.
        std::remove(script.c_str());
        exit_now(1);
    }
    slots[slot].process = child;
    slots[slot].output = output;
    slots[slot].callback = callback;
    slots[slot].closure = closure;
}

void exec_command(char* text, ExecCallback callback, void* closure, List* shell)
{
    exec_start(text, callback, closure, shell);
    while (!exec_slot_free()) {
        if (!exec_wait())
            break;
    }
}

namespace {

void lost(const std::string& error)
{
    std::printf("child process(es) lost!\n");
    std::fflush(stdout);
    std::fprintf(stderr, "wait: %s\n", error.c_str());
    exit_now(1);
}

// Waits for a child whose output is captured, reading all pipes meanwhile. Returns 0 when
// what ended the wait was a token taken from the jobserver rather than a child.
ProcessHandle wait_captured(int limit, int* word)
{
    int count = 0;
    int slot_of[kSlots];
    for (int i = 0; i < limit; ++i) {
        if (slots[i].process != 0) {
            captured[count] = CapturedChild{slots[i].process, slots[i].output, &slots[i].text};
            slot_of[count++] = i;
        }
    }
    ProcessHandle child = 0;
    std::string error;
    for (;;) {
        WaitOutcome outcome =
            platform_wait_captured(captured, count, token_wanted, &child, word, &error);
        for (int k = 0; k < count; ++k)
            slots[slot_of[k]].output = captured[k].output;
        if (outcome == WaitOutcome::ended)
            return child;
        if (outcome == WaitOutcome::failed)
            lost(error);
        // Another of make's jobs may have taken the token first: then wait on.
        if (outcome == WaitOutcome::token && jobserver_acquire())
            return 0;
    }
}

}  // namespace

int exec_wait()
{
    if (running == 0) {
        jobserver_release(0);
        return 0;
    }
    // A token is held only for a command about to start, never through a wait: make's
    // other jobs may need it meanwhile.
    jobserver_release(running - 1);

    const int limit = slot_limit();
    bool capturing = token_wanted;
    for (int i = 0; i < limit; ++i)
        if (slots[i].process != 0 && slots[i].output != kNoPipe)
            capturing = true;

    // What the last callbacks printed must come out before the children's next lines, and
    // before "...interrupted", which bypasses the buffer, even when stdout is a pipe.
    std::fflush(stdout);

    ProcessHandle child = 0;
    int word = 0;
    if (capturing) {
        child = wait_captured(limit, &word);
        token_wanted = false;
        if (child == 0)
            return 1;
    } else {
        int count = 0;
        for (int i = 0; i < limit; ++i)
            if (slots[i].process != 0)
                wait_array[count++] = slots[i].process;
        std::string error;
        WaitOutcome outcome;
        while ((outcome = platform_wait_any(wait_array, count, &child, &word, &error)) ==
               WaitOutcome::interrupted) {
        }
        if (outcome == WaitOutcome::failed)
            lost(error);
    }

    int slot = 0;
    while (slot < limit && slots[slot].process != child)
        ++slot;
    if (slot >= limit) {
        std::printf("waif child found!\n");
        exit_now(1);
    }
    Slot& s = slots[slot];

    // The name stays for the slot's next command; a direct command wrote no file.
    std::remove(s.script.c_str());

    --running;
    int status = interrupt_count() != 0 ? 2 : word != 0 ? 1 : 0;

    // The whole output of the command, before anything its end makes us print. A last line
    // left open is ended here, or the next command's output or our own next line would
    // continue it.
    if (!s.text.empty()) {
        if (s.text.back() != '\n')
            s.text.push_back('\n');
        platform_write_output(s.text.data(), s.text.size());
        s.text.clear();
    }

    ExecCallback callback = s.callback;
    void* closure = s.closure;
    s.process = 0;
    s.output = kNoPipe;
    s.callback = nullptr;
    s.closure = nullptr;
    callback(closure, status);
    return 1;
}

void remove_batch_files()
{
    const int limit = slot_limit();
    for (int i = 0; i < limit; ++i)
        if (!slots[i].script.empty())
            std::remove(slots[i].script.c_str());
}
