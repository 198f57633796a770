// Header scanning: the lines of a source file are matched against the patterns of HDRSCAN and
// the captured names handed to the rule named by HDRRULE.
#pragma once

#include "core/regexp.h"

#include "core/list.h"

struct Rule;
struct Target;

/// Notes that `rule` has just been given a body by the source now running, so that the
/// header rule of the built-in compile module is known as long as HdrRule keeps it.
void header_rule_defined(Rule* rule);

/// Whether `rule` has the compile module's header rule as its body, which the analysis
/// runs natively, without the body.
bool header_rule_is_base(const Rule* rule);
/// Gives `rule` a stand-in body that counts as the compile module's header rule, for a
/// graph restored without its rule bodies.
void header_rule_restore(Rule* rule);

/// Forgets what scanning looked up for the run before: rules, targets and pooled names.
/// Each analysis starts with it (header_cache_load calls it), after evaluation.
void header_scan_reset();

/// Scans the bound file of `t` (whose settings are current) and calls its HDRRULE with the
/// names found.
void scan_headers(Target* t);
/// A new List of the names that group 1 of the patterns captures in `file`, line by line.
/// The searches spend from `budget`, or from a fresh one of the file's own when it is
/// nullptr (a harness passes a smaller one).
List* scan_file_for_headers(const char* file, List* patterns, RegexpBudget* budget = nullptr);
