// Helpers shared by the unit tests: Lists from and to vectors, capturing what a piece of code
// prints, and evaluating rule text through the real scanner, parser and evaluator.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/list.h"

/// A new List of pooled copies of `items`.
List* make_list(const std::vector<std::string>& items);
/// The elements of `l`, in order.
std::vector<std::string> list_items(List* l);
/// The elements of `l`, each followed by a blank, as list_show prints them.
std::string list_text(List* l);
/// Runs `fn` and returns what it wrote to standard output, CR LF folded to LF.
std::string captured_stdout(const std::function<void()>& fn);
/// Evaluates `text` as a rule file (the built-in rules defined once per process) and returns
/// what it printed. The tables are process-wide, so each test should use names of its own.
std::string run_rules(const std::string& text);
