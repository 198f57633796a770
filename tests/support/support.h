// Helpers shared by the unit tests: Lists from and to vectors, capturing what a piece of code
// prints, evaluating rule text through the real scanner, parser and evaluator, and fixtures
// for tests that need a directory or a target graph of their own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <cstdint>
#include <initializer_list>

#include "core/list.h"
#include "core/options.h"
#include "core/target.h"

/// A new List of pooled copies of `items`.
List* make_list(const std::vector<std::string>& items);
/// The elements of `l`, in order.
std::vector<std::string> list_items(List* l);
/// The elements of `l`, each followed by a blank, as list_show prints them.
std::string list_text(List* l);
/// Runs `fn` and returns what it wrote to standard output, CR LF folded to LF.
std::string captured_stdout(const std::function<void()>& fn);
/// The same with debug level `level` switched on while `fn` runs (and off again after).
std::string captured_stdout_at(int level, const std::function<void()>& fn);
/// `text` with every occurrence of `part` taken out, in one pass.
std::string without(const std::string& text, const std::string& part);
/// Evaluates `text` as a rule file (the built-in rules defined once per process) and returns
/// what it printed. The tables are process-wide, so each test should use names of its own.
std::string run_rules(const std::string& text);

/// A fixture that gives each test a fresh directory of its own below the system's temporary
/// directory, removed again after the test. Fixtures built on it call its SetUp and TearDown.
class ScratchDirTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    /// The full path of `rel` below the test's directory.
    std::string path(const std::string& rel) const;
    /// Creates the file `rel` (and the directories it needs) holding `bytes`; its full path.
    std::string make(const std::string& rel, const std::string& bytes = "x");

    std::string root_;  // the test's directory
};

/// A fixture for tests that build target graphs through the C++ API. The target and rule
/// tables live for the whole process, so each test names its records with a prefix of its
/// own, which `plain` takes out of printed text again. Every test starts from the default
/// run_options, whatever it changes in them, and leaves them as it found them.
class TargetGraphTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    /// `n` with the test's prefix.
    std::string name(const std::string& n) const { return prefix_ + n; }
    /// The target named `n` with the test's prefix, created when absent.
    Target* target(const std::string& n);
    /// The rule named `n` with the test's prefix, with the actions `text` (none for nullptr).
    Rule* rule(const std::string& n, const char* text, uint32_t flags = 0);
    /// Invokes `r` on `targets` with `sources`, as evaluation does.
    static Action* invoke(Rule* r, std::initializer_list<Target*> targets,
                          std::initializer_list<Target*> sources = {});
    /// Appends `ds` to the dependencies of `t`.
    static void depends(Target* t, std::initializer_list<Target*> ds);
    /// `text` with the test's prefix taken out of every name.
    std::string plain(const std::string& text) const { return without(text, prefix_); }

    std::string prefix_;

  private:
    RunOptions saved_;  // run_options as the test found them
};
