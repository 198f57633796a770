// The build log against real files in a fresh directory per test. A run is simulated by
// buildlog_open, the hooks the scheduler calls around a target's commands, and
// buildlog_close; its targets have one action whose text shows $(FLAGS), so a change of
// FLAGS is a change of command.
#include "analysis/buildlog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/binding.h"
#include "core/list.h"
#include "core/options.h"
#include "core/pathname.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "execution/command.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spill(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class BuildLogTest : public ScratchDirTest {
  protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        static int serial = 0;
        prefix_ = "bl" + std::to_string(++serial) + "-";
        saved_locate_ = variable_swap("LOCATE", nullptr);
        saved_search_ = variable_swap("SEARCH", nullptr);
        log_ = path("log");
        variable_set("BUILDLOG", make_list({log_}), ASSIGN_REPLACE);
        flags("-O");
    }

    void TearDown() override
    {
        buildlog_close();
        run_options.dry_run = 0;
        variable_set("BUILDLOG", nullptr, ASSIGN_REPLACE);
        variable_set("FLAGS", nullptr, ASSIGN_REPLACE);
        list_release(variable_swap("LOCATE", saved_locate_));
        list_release(variable_swap("SEARCH", saved_search_));
        ScratchDirTest::TearDown();
    }

    void flags(const std::string& value)
    {
        variable_set("FLAGS", make_list({value}), ASSIGN_REPLACE);
    }

    // A file target `rel` below the test's directory, made by one action of its own.
    Target* target(const std::string& rel)
    {
        Target* t = find_target((prefix_ + rel).c_str());
        if (!t->actions) {
            Rule* rule = find_rule("BuildLogTestGen");
            rule->actions = newstr("gen $(FLAGS) $(<)\n");
            t->actions = actionlist_add(nullptr, new Action{rule, targetlist_add(nullptr, t),
                                                            nullptr, 0, Status::ok, nullptr});
        }
        t->bound_name = newstr(path(rel).c_str());
        t->binding = Binding::missing;
        return t;
    }

    // What the scheduler does for a target whose commands run: builds them, starts them
    // and, when they succeed, finishes the target.
    void build(Target* t, bool succeed = true)
    {
        for (ActionList* a = t->actions; a; a = a->next)
            a->action->built = 0;
        t->commands = build_commands(t->actions);
        buildlog_starting(t);
        while (Command* c = t->commands) {
            t->commands = c->next;
            command_free(c);
        }
        if (succeed)
            buildlog_finished(t);
    }

    LogState state(Target* t)
    {
        uint64_t hash = 0;
        return buildlog_state(t->bound_name, &hash);
    }

    std::string prefix_;
    std::string log_;
    List* saved_locate_ = nullptr;
    List* saved_search_ = nullptr;
};

TEST_F(BuildLogTest, RecordsStartedAndDoneAcrossRuns)
{
    Target* a = target("a.o");
    Target* b = target("b.o");
    Target* c = target("c.o");
    buildlog_open();
    build(a);
    build(b, false);
    buildlog_close();

    buildlog_open();
    EXPECT_EQ(state(a), LogState::done);
    EXPECT_EQ(state(b), LogState::started);
    EXPECT_EQ(state(c), LogState::none);
    EXPECT_EQ(buildlog_outdated(a, Fate::stable), nullptr);
    EXPECT_STREQ(buildlog_outdated(b, Fate::stable), "unfinished");
    EXPECT_STREQ(buildlog_outdated(b, Fate::missing), "unfinished");
    EXPECT_EQ(buildlog_outdated(c, Fate::stable), nullptr);  // no entry: times alone decide
    flags("-O2");
    EXPECT_STREQ(buildlog_outdated(a, Fate::newer), "command changed");
    EXPECT_STREQ(buildlog_outdated(a, Fate::temp), "command changed");
    // Rebuilt anyway, or missing: the command text is not needed, nor worked out.
    EXPECT_EQ(buildlog_outdated(a, Fate::old), nullptr);
    EXPECT_EQ(buildlog_outdated(a, Fate::missing), nullptr);
    build(a);
    buildlog_close();

    buildlog_open();
    EXPECT_EQ(buildlog_outdated(a, Fate::stable), nullptr);
}

// `body` ("k hhhhhhhhhhhhhhhh name") behind its check, as a log of the same format holds it.
std::string sealed(const std::string& body)
{
    uint32_t check = 2166136261u;
    for (unsigned char c : body) {
        check ^= c;
        check *= 16777619u;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lx ", static_cast<unsigned long>(check));
    return hex + body + "\n";
}

// A record as a log of the same format holds it, whatever its name.
std::string record(char state, const std::string& name)
{
    return sealed(std::string(1, state) + " 0000000000000000 " + name);
}

TEST_F(BuildLogTest, KeysAreTheSameFromEveryDirectoryOfTheTree)
{
    struct Cwd {
        std::filesystem::path old = std::filesystem::current_path();
        ~Cwd() { std::filesystem::current_path(old); }
    } restore;
    std::filesystem::create_directories(path("sub"));
    std::filesystem::current_path(path("."));
    Target* a = target("a.o");
    Target* b = target("sub/b.o");
    a->bound_name = newstr("a.o");
    b->bound_name = newstr("./sub/b.o");
    buildlog_open();
    build(a);
    build(b, false);
    buildlog_close();

    // A run started in sub/ binds the same files under other names.
    std::filesystem::current_path(path("sub"));
    a->bound_name = newstr("../sub/../a.o");
    b->bound_name = newstr("b.o");
    buildlog_open();
    EXPECT_EQ(state(a), LogState::done);
    EXPECT_STREQ(buildlog_outdated(b, Fate::stable), "unfinished");

    // Records under relative names, as logs of the first format hold them, are not found:
    // the times alone judge those files.
    buildlog_read("# orvy build log 1\n" + record('s', "b.o") + record('s', "../a.o"));
    EXPECT_EQ(state(a), LogState::none);
    EXPECT_EQ(state(b), LogState::none);
}

// Names that need no folding take a shorter way to their key than the rest; every spelling
// of one file must still reach its record, and no other file may.
TEST_F(BuildLogTest, EverySpellingOfANameFindsItsRecord)
{
    struct Cwd {
        std::filesystem::path old = std::filesystem::current_path();
        ~Cwd() { std::filesystem::current_path(old); }
    } restore;
    std::filesystem::current_path(path("."));
    buildlog_open();
    const std::string sep(1, path_style().separator);
    const std::string key =
        binding_key(absolute_path("sub/b.o", platform_current_directory(), path_style()).c_str());
    buildlog_read("# orvy build log 1\n" + record('d', key));

    struct Case {
        std::string name;
        LogState state;
    } cases[] = {
        {"sub" + sep + "b.o", LogState::done},
        {"sub/b.o", LogState::done},
        {"./sub/b.o", LogState::done},
        {"sub//b.o", LogState::done},
        {"sub/./b.o", LogState::done},
        {"sub/x/../b.o", LogState::done},
        {key, LogState::done},
        {"b.o", LogState::none},
        {"sub" + sep + "b.o.x", LogState::none},
        {"ub" + sep + "b.o", LogState::none},
        {"x" + sep + "sub" + sep + "b.o", LogState::none},
        {"...", LogState::none},
    };
    for (const Case& c : cases) {
        uint64_t hash = 0;
        EXPECT_EQ(buildlog_state(c.name.c_str(), &hash), c.state) << c.name;
    }
}

TEST_F(BuildLogTest, TornAndDamagedLinesAreNeverTaken)
{
    Target* a = target("a.o");
    Target* b = target("b.o");
    buildlog_open();
    build(a);
    build(b);
    buildlog_close();
    const std::string text = slurp(log_);
    const size_t last = text.rfind('\n', text.size() - 2) + 1;  // start of b's done line
    std::string changed = text;
    changed[last + 20] = changed[last + 20] == '7' ? '8' : '7';  // a digit of the hash

    struct Case {
        const char* what;
        std::string text;
        LogState b;
    } cases[] = {
        {"whole", text, LogState::done},
        {"torn last line", text.substr(0, text.size() - 5), LogState::started},
        {"torn to its check", text.substr(0, last + 6), LogState::started},
        {"one byte changed", changed, LogState::started},
        {"garbage appended", text + "\x01\x02 garbage\n\n00000000 d 0 x\n", LogState::done},
    };
    for (const Case& c : cases) {
        EXPECT_GE(buildlog_read(c.text), 0) << c.what;
        EXPECT_EQ(state(a), LogState::done) << c.what;
        EXPECT_EQ(state(b), c.b) << c.what;
    }
    EXPECT_EQ(buildlog_read("not a log\n"), -1);
    EXPECT_EQ(state(a), LogState::none);
    EXPECT_EQ(buildlog_read(""), 0);
}

// Only lower-case hex digits are taken in the check and the hash, whatever the byte in their
// place would stand for as a nibble: every byte is tried at every place of both fields, the
// check made right for the hash's bytes, and only a digit that is one is taken.
TEST_F(BuildLogTest, FieldsTakeNothingButLowerCaseHexDigits)
{
    const std::string header = "# orvy build log 1\n";
    const std::string line = sealed("d 0123456789abcdef /x/y.o");
    ASSERT_EQ(buildlog_read(header + line), 1);
    for (size_t at : {0, 3, 7, 11, 14, 18, 19, 22, 26}) {
        for (int c = 1; c < 256; c++) {
            if (c == '\n')
                continue;
            std::string changed = line;
            changed[at] = static_cast<char>(c);
            if (at > 8)
                changed = sealed(changed.substr(9, changed.size() - 10));
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            const int want = hex && (at > 8 || c == line[at]) ? 1 : 0;
            EXPECT_EQ(buildlog_read(header + changed), want) << at << " " << c;
        }
    }
    // The hash read is the one written back.
    buildlog_read(header + line);
    EXPECT_EQ(buildlog_text(), header + line);
}

TEST_F(BuildLogTest, RunAfterACrashEndsTheTornLineFirst)
{
    Target* a = target("a.o");
    Target* b = target("b.o");
    buildlog_open();
    build(a);
    build(b);
    buildlog_close();
    std::string text = slurp(log_);
    spill(log_, text.substr(0, text.size() - 5));

    // The next run's first record must not be glued to the torn line and lost.
    buildlog_open();
    build(b, false);
    buildlog_close();
    buildlog_open();
    EXPECT_EQ(state(a), LogState::done);
    EXPECT_EQ(state(b), LogState::started);
}

TEST_F(BuildLogTest, ForeignFileIsReplaced)
{
    spill(log_, "something else\n");
    std::string out = captured_stdout([&] { buildlog_open(); });
    EXPECT_EQ(out,
              "warning: the build log " + log_ + " is not one orvy wrote; starting a new one\n");
    build(target("a.o"));
    buildlog_close();
    buildlog_open();
    EXPECT_EQ(state(target("a.o")), LogState::done);
}

TEST_F(BuildLogTest, CompactsWhenRecordsFarOutnumberEntries)
{
    Target* a = target("a.o");
    Target* b = target("b.o");
    buildlog_open();
    build(b, false);
    for (int i = 0; i < 600; i++) {
        flags("-O" + std::to_string(i));
        build(a);
    }
    buildlog_close();
    EXPECT_GT(slurp(log_).size(), 1200 * 28u);

    buildlog_open();
    buildlog_close();
    std::string compacted = slurp(log_);
    EXPECT_EQ(std::count(compacted.begin(), compacted.end(), '\n'), 3);
    buildlog_open();
    EXPECT_EQ(state(b), LogState::started);
    EXPECT_EQ(buildlog_outdated(a, Fate::stable), nullptr);  // FLAGS is still the last value
    flags("-O0");
    EXPECT_STREQ(buildlog_outdated(a, Fate::stable), "command changed");
}

// Far more files than the index starts with room for, added in one run and read in the next,
// keep their states and the order they were first seen in.
TEST_F(BuildLogTest, ManyFilesKeepTheirStatesAndOrder)
{
    std::vector<Target*> files;
    for (int i = 0; i < 300; i++)
        files.push_back(target("f" + std::to_string(i) + ".o"));
    buildlog_open();
    for (size_t i = 0; i < files.size(); i++)
        build(files[i], i % 3 != 0);
    buildlog_close();

    buildlog_open();
    for (size_t i = 0; i < files.size(); i++)
        EXPECT_EQ(state(files[i]), i % 3 != 0 ? LogState::done : LogState::started) << i;
    const std::string text = buildlog_text();
    size_t at = 0;
    for (Target* f : files) {
        const std::string key = binding_key(
            absolute_path(f->bound_name, platform_current_directory(), path_style()).c_str());
        at = text.find(" " + key + "\n", at);
        ASSERT_NE(at, std::string::npos) << key;
    }
}

TEST_F(BuildLogTest, DryRunChangesNothing)
{
    Target* a = target("a.o");
    buildlog_open();
    build(a);
    buildlog_close();
    const std::string before = slurp(log_);

    run_options.dry_run = 1;
    flags("-O3");
    Target* b = target("b.o");
    make("b.o", "partial");
    b->binding = Binding::exists;
    buildlog_open();
    build(a);
    build(b, false);
    buildlog_close();
    EXPECT_EQ(slurp(log_), before);
}

TEST_F(BuildLogTest, UnfinishedFileIsRemovedButNotADirectory)
{
    Target* a = target("a.o");
    Target* d = target("dir");
    buildlog_open();
    build(a, false);
    build(d, false);
    buildlog_close();

    for (int dry = 1; dry >= 0; dry--) {
        run_options.dry_run = dry;
        make("a.o", "half");
        std::filesystem::create_directories(path("dir"));
        buildlog_open();
        for (Target* t : {a, d}) {
            t->binding = Binding::exists;
            t->time = 1000;
            buildlog_drop_unfinished(t);
        }
        buildlog_close();
        EXPECT_EQ(a->binding, Binding::missing);
        EXPECT_EQ(a->time, 0);
        EXPECT_EQ(std::filesystem::exists(path("a.o")), dry == 1) << "dry run " << dry;
        EXPECT_EQ(d->binding, Binding::exists);
        EXPECT_TRUE(std::filesystem::is_directory(path("dir")));
    }
}

TEST_F(BuildLogTest, NoVariableNoLog)
{
    variable_set("BUILDLOG", nullptr, ASSIGN_REPLACE);
    Target* a = target("a.o");
    buildlog_open();
    build(a);
    EXPECT_EQ(buildlog_outdated(a, Fate::stable), nullptr);
    buildlog_close();
    EXPECT_FALSE(std::filesystem::exists(log_));
    EXPECT_FALSE(std::filesystem::exists(log_ + ".lock"));
}

// Another run that took the lock and let it go while this one read the rules (so without
// a wait) may have changed the tree: what binding learnt before the lock is forgotten. A
// lock taken by no one since the start keeps it.
TEST_F(BuildLogTest, LockTakenSinceTheStartForgetsFileTimes)
{
    const std::string lock = log_ + ".lock";
    const std::string file = make(prefix_ + "seen.c");
    for (bool another_run : {false, true}) {
        buildlog_note_locks({lock});
        const TimeStamp before = cached_file_time(file.c_str());
        ASSERT_NE(before, 0);
        std::filesystem::remove(file);
        if (another_run) {
            std::string text = slurp(lock);
            uint64_t at_start = lock_generation(text.data(), text.size());
            spill(lock, "1 " + std::to_string(at_start + 1) + "\n");
        }
        buildlog_open();
        EXPECT_EQ(cached_file_time(file.c_str()), another_run ? 0 : before) << another_run;
        buildlog_close();
        bindings_done();
        make(prefix_ + "seen.c");
    }
}

}  // namespace
