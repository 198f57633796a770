/*
 * Gives unit tests ways to feed data into the program and read back what it prints. Rule text goes
 * through a temporary file to the real parser, and the output returns through the stdout capture
 * that the debug-level variant also uses. The fixtures isolate tests that share one process: one
 * by a directory per test, the other by a name prefix and a saved copy of the global run options.
 * SetUp must run before their other helpers, since it fills in the directory or prefix those build
 * on.
 */
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/options.h"
#include "core/strpool.h"
#include "language/builtins.h"
#include "language/parse.h"
#include "platform/platform.h"

List* make_list(const std::vector<std::string>& items)
{
    // An empty vector yields nullptr, which the list readers below treat as an empty list.
    List* l = nullptr;
    for (const std::string& s : items)
        l = list_add(l, s.c_str(), 0);
    return l;
}

std::vector<std::string> list_items(List* l)
{
    std::vector<std::string> out;
    for (; l; l = l->next)
        out.push_back(l->string);
    return out;
}

std::string list_text(List* l)
{
    std::string out;
    for (; l; l = l->next)
        out += std::string(l->string) + " ";
    return out;
}

std::string captured_stdout(const std::function<void()>& fn)
{
    // Text already buffered must go out before the capture starts, or it would be counted as
    // output of `fn`; the second flush pushes what `fn` printed into the capture before it ends.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // The Windows runtime writes text-mode newlines as CR LF.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

std::string captured_stdout_at(int level, const std::function<void()>& fn)
{
    run_options.debug[level] = 1;
    std::string out = captured_stdout(fn);
    run_options.debug[level] = 0;
    return out;
}

// `part` must not be empty, since the search position would then never advance. With "tg1-a tg1-b"
// and "tg1-", matches at 0 and 6 leave "a " and then the tail "b", giving "a b".
std::string without(const std::string& text, const std::string& part)
{
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at; (at = text.find(part, from)) != std::string::npos;) {
        out.append(text, from, at - from);
        from = at + part.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string run_rules(const std::string& text)
{
    static bool builtins_defined = false;
    if (!builtins_defined) {
        define_builtin_rules();
        builtins_defined = true;
    }
    // ctest runs each test in a process of its own, several at once: the process id keeps
    // their files apart, the serial the calls of one test.
    static int serial = 0;
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("orvy_rules_" + std::to_string(platform_process_id()) + "_" +
                                  std::to_string(++serial) + ".kiv");
    {
        // The inner scope closes the stream, so the text is fully written before parse_file opens
        // the path.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::string output = captured_stdout([&] { parse_file(path.string().c_str()); });
    std::filesystem::remove(path);
    return output;
}

void ScratchDirTest::SetUp()
{
    // The process id keeps test processes running side by side apart, the serial the tests
    // of one process.
    static std::atomic<int> serial{0};
    root_ =
        (std::filesystem::temp_directory_path() /
         ("orvy-test-" + std::to_string(platform_process_id()) + "-" + std::to_string(serial++)))
            .string();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);  // left by an earlier process with this id
    std::filesystem::create_directories(root_, ec);
    // create_directories resets `ec`, so this checks the creation alone and not the removal before
    // it.
    ASSERT_FALSE(ec) << root_;
}

void ScratchDirTest::TearDown()
{
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::string ScratchDirTest::path(const std::string& rel) const
{
    return (std::filesystem::path(root_) / rel).string();
}

std::string ScratchDirTest::make(const std::string& rel, const std::string& bytes)
{
    std::filesystem::path p = std::filesystem::path(root_) / rel;
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the caller gets the path.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

void TargetGraphTest::SetUp()
{
    static int serial = 0;
    // The closing dash keeps prefixes distinct: without it, "1a" in test 1 and "a" in test 11
    // would both become "tg11a".
    prefix_ = "tg" + std::to_string(++serial) + "-";
    saved_ = run_options;
    run_options = RunOptions{};
}

void TargetGraphTest::TearDown() { run_options = saved_; }

Target* TargetGraphTest::target(const std::string& n) { return find_target(name(n).c_str()); }

Rule* TargetGraphTest::rule(const std::string& n, const char* text, uint32_t flags)
{
    Rule* r = find_rule(name(n).c_str());
    // Actions and flags are overwritten on each call, so asking again for the same name redefines
    // the rule.
    r->actions = text ? newstr(text) : nullptr;
    r->flags = flags;
    return r;
}

Action* TargetGraphTest::invoke(Rule* r, std::initializer_list<Target*> targets,
                                std::initializer_list<Target*> sources)
{
    TargetList* made = nullptr;
    TargetList* from = nullptr;
    for (Target* t : targets)
        made = targetlist_add(made, t);
    for (Target* s : sources)
        from = targetlist_add(from, s);
    return action_add(r, made, from);
}

void TargetGraphTest::depends(Target* t, std::initializer_list<Target*> ds)
{
    for (Target* d : ds)
        t->depends = targetlist_add(t->depends, d);
}
