// The compilation database that editors and code tools read: compile_commands.json, one entry
// per source of every C, C++ and assembler compile (the actions of the Cc, C++ and As rules)
// in the graph of the requested targets, whether it is up to date or not.
#pragma once

#include <string>
#include <vector>

/// Writes compile_commands.json into the current directory for the `count` targets named in
/// `names`, which the analysis has judged. False, after a message, when it cannot be written.
bool compdb_write(int count, const char* const* names);

/// The words of one command line: split at blanks, with double quotes grouping (and dropped).
std::vector<std::string> compdb_words(const std::string& line);
