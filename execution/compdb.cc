// compile_commands.json. The commands are built exactly as an update would build them, with
// each target's settings current, so the database holds what the compiler would be given.
#include "execution/compdb.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/dot.h"
#include "core/list.h"
#include "core/target.h"
#include "execution/command.h"

namespace {

constexpr const char* kFile = "compile_commands.json";

// Both has_compile, on a target's actions, and compdb_write, on the built commands, ask this. The
// match is exact and case-sensitive, so "cc" does not count.
bool is_compile(const Rule* rule)
{
    for (const char* name : {"Cc", "C++", "As"}) {
        if (std::strcmp(rule->name, name) == 0)
            return true;
    }
    return false;
}

// Lets compdb_write skip a target before building any commands for it. A target that passes may
// still mix in other rules, so each built command is tested again.
bool has_compile(const Target* t)
{
    for (ActionList* a = t->actions; a; a = a->next) {
        if (is_compile(a->action->rule))
            return true;
    }
    return false;
}

std::string json_quote(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, pass through unchanged instead of
    // comparing as negative and being escaped as control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The first line of a command text that holds more than blanks: a compile is one command.
std::string first_line(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            return line;
        // When the last line has no newline, end is the text size, so this steps past it and ends
        // the loop.
        start = end + 1;
    }
    return "";
}

// The entries of one compile command, one per source.
void add_entries(Command* cmd, const std::string& directory, std::string* out)
{
    List* targets = lists_get(&cmd->args, 0);
    // Built once, since every source of the command shares the same words.
    std::string arguments;
    for (const std::string& w : compdb_words(first_line(cmd->text)))
        arguments += (arguments.empty() ? "" : ", ") + json_quote(w);
    for (List* s = lists_get(&cmd->args, 1); s; s = s->next) {
        *out += out->empty() ? "[\n" : ",\n";
        *out += "  {\n    \"directory\": " + json_quote(directory) + ",\n";
        *out += "    \"file\": " + json_quote(s->string) + ",\n";
        // Only the first target is named as the output; without targets the key is left out.
        if (targets)
            *out += "    \"output\": " + json_quote(targets->string) + ",\n";
        *out += "    \"arguments\": [" + arguments + "]\n  }";
    }
}

}  // namespace

std::vector<std::string> compdb_words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that a quoted empty argument survives: a "" b gives
    // three words, the middle one empty.
    bool in_word = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    // Takes the word that no blank ended, including one whose quote was never closed.
    if (in_word)
        words.push_back(word);
    return words;
}

bool compdb_write(int count, const char* const* names)
{
    // With an error code the call does not throw; on failure the directory is an empty string.
    std::error_code error;
    std::string directory = std::filesystem::current_path(error).string();

    std::string json;
    for (Target* t : graph_targets(count, names)) {
        if (!has_compile(t))
            continue;
        settings_push(t->settings);
        Command* chain = build_commands(t->actions);
        settings_pop(t->settings);
        while (chain) {
            // Read before command_free releases the command that holds the link.
            Command* next = chain->next;
            if (is_compile(chain->rule))
                add_entries(chain, directory, &json);
            command_free(chain);
            chain = next;
        }
    }
    // Empty text means add_entries never wrote the opening bracket, so the whole empty array is
    // written here.
    json += json.empty() ? "[]\n" : "\n]\n";

    std::FILE* f = std::fopen(kFile, "wb");
    bool ok = f && std::fwrite(json.data(), 1, json.size(), f) == json.size();
    // Buffered data may reach the disk only at the close, so a failure there also counts as a
    // failed write.
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        std::printf("compdb: cannot write %s\n", kFile);
    return ok;
}
