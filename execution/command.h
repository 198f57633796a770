// Command building: a target's actions become ready-to-run command texts, with their bound
// target and source names, the shell to use, the length limit and piecemeal splitting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/list.h"
#include "core/target.h"

struct Command {
    Command* next;     // next command of the same target
    Command* tail;     // last command of the chain; kept in the first command only
    Rule* rule;        // whose actions were expanded
    List* shell;       // private copy of KIVSHELL when the command was built
    ListOfLists args;  // 1: bound target names; 2: bound source names of this command
    std::string text;  // the expanded command text
    int limit;         // the length limit it was expanded against
};

/// The chain of commands for the actions of one target (the target's settings are current).
Command* build_commands(ActionList* actions);
/// A new command, or nullptr when the text does not fit and the rule is piecemeal. Takes
/// ownership of the three Lists.
Command* command_new(Rule* rule, List* targets, List* sources, List* shell, int limit);
/// Releases one command (not its successors).
void command_free(Command* cmd);
/// Expands `text` word by word into `out` against `args`; the number of bytes written
/// including the terminating NUL, or -1 when the result needs `size` - 1 bytes or more.
int expand_command_text(const char* text, std::string* out, int size, ListOfLists* args);
/// Appends the bound names of the targets in `targets` that pass `flags`.
List* bound_names(List* l, TargetList* targets, uint32_t flags);
/// Settings mapping each bind-list variable to the bound names of the targets it names.
Settings* bind_list_settings(List* bind_vars);
/// The text of every action of `t` expanded with all of its targets and sources, whatever
/// their fates, under the settings of `t`: what stays the same from run to run as long as
/// the commands that build `t` do. Binds unbound targets quietly; builds no Command.
std::string command_signature(Target* t);

/// 64-bit FNV-1a, fed in pieces: the value after a series of adds is that of their
/// concatenation, so a text that is only hashed never has to be put together.
struct SignatureHash {
    uint64_t value = 14695981039346656037ull;

    void add(char c)
    {
        value ^= static_cast<unsigned char>(c);
        value *= 1099511628211ull;
    }
    void add(std::string_view s)
    {
        // Four bytes a turn: the same steps, with less of the loop's own work between them.
        size_t i = 0;
        for (; i + 4 <= s.size(); i += 4) {
            add(s[i]);
            add(s[i + 1]);
            add(s[i + 2]);
            add(s[i + 3]);
        }
        for (; i < s.size(); i++)
            add(s[i]);
    }
};

/// The SignatureHash of command_signature(t), worked out as the text is expanded; the same
/// lookups and bindings happen, but no text is kept.
uint64_t command_signature_hash(Target* t);
