// The header cache against real files in a fresh temporary directory per test. A run is
// simulated by header_cache_load, scans and header_cache_save, and the next run by
// header_cache_done and a new load. Sources are targets whose bound name and time the tests
// set themselves, so "touching" a file is a change of the target's time.
#include "analysis/hcache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/options.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

const char* const kPattern = "^#include \"([^\"]*)\"";

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HeaderCacheTest : public ScratchDirTest {
  protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        header_cache_done();
        saved_locate_ = variable_swap("LOCATE", nullptr);
        saved_search_ = variable_swap("SEARCH", nullptr);
        variable_set("HCACHEMAXAGE", nullptr, ASSIGN_REPLACE);
        patterns_ = make_list({kPattern});
    }

    void TearDown() override
    {
        header_cache_done();
        list_release(patterns_);
        variable_set("HCACHEFILE", nullptr, ASSIGN_REPLACE);
        variable_set("HCACHEMAXAGE", nullptr, ASSIGN_REPLACE);
        list_release(variable_swap("LOCATE", saved_locate_));
        list_release(variable_swap("SEARCH", saved_search_));
        ScratchDirTest::TearDown();
    }

    // Points HCACHEFILE at `rel` below the test's directory; returns the bound name.
    std::string use_cache_file(const std::string& rel = "cache")
    {
        variable_set("HCACHEFILE", make_list({path(rel)}), ASSIGN_REPLACE);
        return header_cache_file();
    }

    // A source target bound to `rel` (created with `text`) at time `time`.
    Target* source(const std::string& rel, const std::string& text, TimeStamp time = 1000)
    {
        Target* t = find_target(("hc:" + root_ + "/" + rel).c_str());
        t->bound_name = newstr(make(rel, text).c_str());
        t->time = time;
        return t;
    }

    // One scan of `t`, its result as a string and in `*out` what it printed.
    std::string scan(Target* t, std::string* out = nullptr, List* patterns = nullptr)
    {
        std::string names;
        std::string printed = captured_stdout_at(6, [&] {
            List* l = cached_header_scan(t, patterns ? patterns : patterns_);
            names = list_text(l);
            list_release(l);
        });
        if (out)
            *out = printed;
        return names;
    }

    // The next run: the in-memory state goes, the file stays. The cache file is bound
    // before tracing so that only the cache's own lines are returned.
    std::string next_run()
    {
        header_cache_done();
        header_cache_file();
        return captured_stdout_at(6, [] { header_cache_load(); });
    }

    std::string save()
    {
        return captured_stdout_at(6, [] { header_cache_save(); });
    }

    List* patterns_ = nullptr;
    List* saved_locate_ = nullptr;
    List* saved_search_ = nullptr;
};

TEST_F(HeaderCacheTest, FileFormatIsExactAndSurvivesAtSignsAndHashes)
{
    std::string file = use_cache_file();
    header_cache_load();
    Target* a = source("a@b#c.c", "#include \"x@y.h\"\n#include \"z#.h\"\n", 1234);
    Target* b = source("plain.c", "nothing here\n", 2147483647);
    EXPECT_EQ(scan(a), "x@y.h z#.h ");
    EXPECT_EQ(scan(b), "");
    EXPECT_EQ(save(), "hcache written to " + file + ".\t 2 dependencies, 0% hit rate\n");

    // Newest entry first; '@' and '#' escaped with '#'; every field followed by a blank.
    std::string pat = "@^##include \"([^\"]*)\"@ ";
    std::string b_line = "@" + std::string(b->bound_name) + "@ 2147483647 0 0 1 " + pat + "\n";
    std::string a_name = a->bound_name;
    size_t at = a_name.find("a@b#c.c");
    std::string a_line =
        "@" + a_name.substr(0, at) + "a#@b##c.c@ 1234 0 2 @x#@y.h@ @z##.h@ 1 " + pat + "\n";
    EXPECT_EQ(slurp(file), "@version 2@\n" + b_line + a_line);
    // No temporary file is left beside the cache.
    EXPECT_FALSE(fs::exists(file + ".tmp"));

    // The next run answers from the file, without opening the sources.
    EXPECT_EQ(next_run(), "hcache read from file " + file + "\n");
    fs::remove(a->bound_name);
    std::string out;
    EXPECT_EQ(scan(a, &out), "x@y.h z#.h ");
    EXPECT_EQ(out, "using header cache for " + std::string(a->bound_name) + "\n");
    EXPECT_EQ(scan(b, &out), "");
    EXPECT_EQ(save(), "hcache written to " + file + ".\t 2 dependencies, 100% hit rate\n");
    // Loaded entries keep their order, refreshed ones in place.
    EXPECT_EQ(slurp(file), "@version 2@\n" + b_line + a_line);
}

TEST_F(HeaderCacheTest, ChangedTimeOrPatternsRescanInPlace)
{
    std::string file = use_cache_file();
    header_cache_load();
    Target* a = source("a.c", "#include \"one.h\"\n", 100);
    Target* b = source("b.c", "#include \"two.h\"\n", 100);
    scan(a);
    scan(b);
    save();
    next_run();

    // Touched: out of date, scanned again, and the new contents are found.
    make("a.c", "#include \"three.h\"\n");
    a->time = 200;
    std::string out;
    EXPECT_EQ(scan(a, &out), "three.h ");
    EXPECT_EQ(out, "header cache out of date for " + std::string(a->bound_name) + "\n" +
                       "header found: three.h\n");
    EXPECT_EQ(scan(b, &out), "two.h ");
    EXPECT_EQ(out, "using header cache for " + std::string(b->bound_name) + "\n");
    // A time that differs only above the low 32 bits is a different time.
    a->time = 200 + (int64_t{1} << 32);
    scan(a, &out);
    EXPECT_EQ(out.rfind("header cache out of date", 0), 0u) << out;
    EXPECT_EQ(save(), "hcache written to " + file + ".\t 2 dependencies, 33% hit rate\n");
    // Refreshed in place: b, created last in the first run, stays first in the file.
    std::string text = slurp(file);
    EXPECT_LT(text.find("b.c@"), text.find("a.c@")) << text;
    EXPECT_NE(text.find("a.c@ 4294967496 0 1 @three.h@"), std::string::npos) << text;

    // Other patterns: every entry scanned with the old ones is out of date.
    next_run();
    List* other = make_list({kPattern, "^import (.*)"});
    scan(a, &out, other);
    EXPECT_EQ(out.rfind("header cache out of date", 0), 0u) << out;
    scan(b, &out, other);
    EXPECT_EQ(out.rfind("header cache out of date", 0), 0u) << out;
    // And the new patterns are what a hit needs now.
    scan(b, &out, other);
    EXPECT_EQ(out.rfind("using header cache", 0), 0u) << out;
    list_release(other);
}

// A header saved again within the second of its last scan must not keep its old include
// list: the cache keeps the full time, through the file and back.
TEST_F(HeaderCacheTest, AnEditWithinOneSecondIsScannedAgain)
{
    use_cache_file();
    header_cache_load();
    const TimeStamp second = timestamp_from_seconds(1700000000);
    Target* h = source("h.h", "#include \"one.h\"\n", second + 100);
    EXPECT_EQ(scan(h), "one.h ");
    save();
    next_run();
    make("h.h", "#include \"two.h\"\n");
    h->time = second + 200;
    std::string out;
    EXPECT_EQ(scan(h, &out), "two.h ");
    EXPECT_EQ(out.rfind("header cache out of date", 0), 0u) << out;
}

// The earlier file format held whole seconds. Such a file is still read: an entry answers
// for a file whose time is exactly its second, and a file with any finer time is scanned
// again rather than answered with what may be an old list. The file is rewritten new.
TEST_F(HeaderCacheTest, AFileOfTheFormerFormatIsReadAsSeconds)
{
    std::string file = use_cache_file();
    const TimeStamp second = timestamp_from_seconds(1700000000);
    Target* whole = source("whole.c", "#include \"new.h\"\n", second);
    Target* finer = source("finer.c", "#include \"new.h\"\n", second + 500000000);
    const std::string rest = "@ 1700000000 0 1 @old.h@ 1 @^##include \"([^\"]*)\"@ \n";
    make("cache",
         "@version 1@\n@" + std::string(whole->bound_name) + rest + "@" + finer->bound_name + rest);
    EXPECT_EQ(next_run(), "hcache read from file " + file + "\n");
    std::string out;
    EXPECT_EQ(scan(whole, &out), "old.h ");
    EXPECT_EQ(out, "using header cache for " + std::string(whole->bound_name) + "\n");
    EXPECT_EQ(scan(finer, &out), "new.h ");
    EXPECT_EQ(out.rfind("header cache out of date", 0), 0u) << out;
    save();
    std::string text = slurp(file);
    EXPECT_EQ(text.rfind("@version 2@\n", 0), 0u) << text;
    EXPECT_NE(text.find("whole.c@ 1700000000000000000 0 1 @old.h@"), std::string::npos) << text;
    EXPECT_NE(text.find("finer.c@ 1700000000500000000 0 1 @new.h@"), std::string::npos) << text;
}

TEST_F(HeaderCacheTest, SecondScanOfOneFileIsAHitWithoutCacheFile)
{
    header_cache_load();
    EXPECT_EQ(header_cache_file(), nullptr);
    Target* a = source("same.c", "#include \"s.h\"\n");
    Target* twin = find_target(("hc:twin:" + root_).c_str());
    twin->bound_name = a->bound_name;
    twin->time = a->time;
    std::string out;
    EXPECT_EQ(scan(a, &out), "s.h ");
    EXPECT_EQ(scan(twin, &out), "s.h ");
    EXPECT_EQ(out, "using header cache for " + std::string(a->bound_name) + "\n");
    // Without HCACHEFILE nothing is written and nothing printed.
    EXPECT_EQ(save(), "");
}

TEST_F(HeaderCacheTest, InvalidFilesWarnAndKeepTheEntriesBefore)
{
    const std::string good = "@good.c@ 5 0 1 @g.h@ 1 @p@ \n";
    struct Case {
        const char* what;
        std::string text;
        bool keeps_good;     // the valid first entry is still in memory
        const char* before;  // printed before the warning
    };
    const std::vector<Case> cases = {
        {"wrong header", "@version 3@\n" + good, false, ""},
        {"header without newline", "@version 2@ \n" + good, false, ""},
        {"empty file", "", false, ""},
        {"binary junk",
         std::string("\x7f"
                     "ELF\0\0\1",
                     7),
         false, ""},
        {"truncated in a name", "@version 2@\n" + good + "@bad.c@ 5 0 2 @x.h@ @y", true, ""},
        {"truncated after counts", "@version 2@\n" + good + "@bad.c@ 5 0 0 1 ", true, ""},
        {"no newline at the end", "@version 2@\n" + good + "@bad.c@ 5 0 0 0 x\n", true, ""},
        {"huge count", "@version 2@\n" + good + "@bad.c@ 5 0 999999999999999999999 @a@ \n", true,
         ""},
        {"text over 1023",
         "@version 2@\n" + good + "@bad.c@ 5 0 1 @" + std::string(1024, 'n') + "@ 0 \n", true, ""},
        {"duplicate path", "@version 2@\n" + good + good, true,
         "kiv: can't insert header cache item, bailing on "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        header_cache_done();
        fs::remove(path("cache"));
        std::string file = use_cache_file();
        make("cache", c.text);
        std::string out = next_run();
        std::string warning = "kiv: warning: the cache was invalid: " + file + "\n";
        if (c.text.empty()) {
            // Nothing at all is no header either.
            EXPECT_EQ(out, warning);
        } else if (*c.before) {
            EXPECT_EQ(out, c.before + file + "\n" + warning);
        } else {
            EXPECT_EQ(out, warning);
        }
        Target* g = find_target(("hc:good:" + root_).c_str());
        g->bound_name = newstr("good.c");
        g->time = 5;
        std::string got;
        List* p = make_list({"p"});
        captured_stdout_at(6, [&] {
            List* l = cached_header_scan(g, p);
            got = list_text(l);
            list_release(l);
        });
        list_release(p);
        EXPECT_EQ(got, c.keeps_good ? "g.h " : "");

        // The whole file is rewritten from memory, and reads back cleanly.
        save();
        EXPECT_EQ(next_run(), "hcache read from file " + file + "\n");
        EXPECT_EQ(slurp(file).rfind("@version 2@\n", 0), 0u);
    }
}

TEST_F(HeaderCacheTest, APathThatCannotBeReadEndsTheEntries)
{
    // The entries end where a path cannot be read, whatever the reason: the entries before
    // it are kept and the file counts as read.
    const std::string good = "@good.c@ 5 0 1 @g.h@ 1 @p@ \n";
    const std::string aged = "@good.c@ 5 1 1 @g.h@ 1 @p@ \n";  // one run older when saved
    struct Case {
        const char* what;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"truncated in a path", "@bad"},
        {"junk where a path belongs", "x\n@later.c@ 5 0 0 0 \n"},
        {"a path over 1023 characters", "@" + std::string(1024, 'n') + "@ 5 0 0 0 \n"},
        {"an escape at the very end", "@bad#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        header_cache_done();
        std::string file = use_cache_file();
        make("cache", "@version 2@\n" + good + c.rest);
        EXPECT_EQ(next_run(), "hcache read from file " + file + "\n");
        save();
        EXPECT_EQ(slurp(file), "@version 2@\n" + aged);
    }

    // A NUL ends a text as it ends any C string: the path is what comes before it.
    header_cache_done();
    std::string file = use_cache_file();
    make("cache", "@version 2@\n" + std::string("@ba\0d.c@ 5 0 1 @h\0x@ 0 \n", 24) + good);
    EXPECT_EQ(next_run(), "hcache read from file " + file + "\n");
    save();
    EXPECT_EQ(slurp(file), "@version 2@\n@ba@ 5 1 1 @h@ 0 \n" + aged);
}

TEST_F(HeaderCacheTest, MissingCacheFileIsSilentAndCreatedOnSave)
{
    std::string file = use_cache_file("sub-absent");
    EXPECT_EQ(next_run(), "");
    Target* a = source("m.c", "#include \"m.h\"\n");
    scan(a);
    save();
    EXPECT_TRUE(fs::exists(file));
}

// A run whose text is the file's leaves the file alone. A directory in the place of the
// temporary file makes every write fail with a warning, which shows whether a save wrote.
TEST_F(HeaderCacheTest, SaveWritesOnlyWhenTheTextChanged)
{
    std::string file = use_cache_file();
    const std::string blocker = "cache.tmp" + std::to_string(platform_process_id());
    Target* a = source("a.c", "#include \"a.h\"\n");
    Target* b = source("b.c", "#include \"b.h\"\n");
    scan(a);
    save();
    struct Run {
        const char* what;
        std::vector<Target*> scanned;
        // How the file is changed behind the cache's back after the load.
        enum { untouched, grown, same_size } tampered;
        bool rewritten;
    };
    const Run runs[] = {
        {"every entry used as it was", {a}, Run::untouched, false},
        {"a new entry", {a, b}, Run::untouched, true},
        {"every entry used again, both at age 0", {a, b}, Run::untouched, false},
        {"the same entries, but the file grew", {a, b}, Run::grown, true},
        {"the same entries, but one byte changed", {a, b}, Run::same_size, true},
        {"an entry unused, so one run older", {a}, Run::untouched, true},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        next_run();
        if (r.tampered == Run::grown)
            make("cache", slurp(file) + "\n");
        if (r.tampered == Run::same_size) {
            std::string text = slurp(file);
            size_t at = text.rfind("a.h@");
            ASSERT_NE(at, std::string::npos) << text;
            text[at] = 'c';
            make("cache", text);
        }
        for (Target* t : r.scanned)
            scan(t);
        fs::create_directories(path(blocker + "/inside"));
        std::string out = save();
        fs::remove_all(path(blocker));
        EXPECT_EQ(out.find("could not be saved") != std::string::npos, r.rewritten) << out;
        if (r.rewritten)
            EXPECT_EQ(save().rfind("hcache written to ", 0), 0u);
        else
            EXPECT_EQ(out.rfind("hcache written to ", 0), 0u) << out;
    }
}

// A file that reads as the entries a run uses unchanged may still not be the text a save
// writes: any byte that is not exactly where and as the writer puts it gets the file
// rewritten, in the writer's form.
TEST_F(HeaderCacheTest, AFileNotInTheWritersFormIsRewrittenAlthoughEveryEntryIsUsed)
{
    const std::string canonical = "@version 2@\n@good.c@ 5 0 1 @g.h@ 1 @p@ \n";
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"as written", canonical},
        {"two blanks before a number", "@version 2@\n@good.c@  5 0 1 @g.h@ 1 @p@ \n"},
        {"no blank between a string and a number", "@version 2@\n@good.c@ 5 0 1 @g.h@1 @p@ \n"},
        {"a blank before the first string", "@version 2@\n@good.c@ 5 0 1  @g.h@ 1 @p@ \n"},
        {"a leading zero", "@version 2@\n@good.c@ 05 0 1 @g.h@ 1 @p@ \n"},
        {"an age of 00", "@version 2@\n@good.c@ 5 00 1 @g.h@ 1 @p@ \n"},
        {"a tab ending a number", "@version 2@\n@good.c@ 5\t0 1 @g.h@ 1 @p@ \n"},
        {"an ordinary character escaped", "@version 2@\n@good.c@ 5 0 1 @g#.h@ 1 @p@ \n"},
        {"a NUL in a text",
         "@version 2@\n@good.c@ 5 0 1 @g.h" + std::string(1, '\0') + "x@ 1 @p@ \n"},
        {"no blank before the newline", "@version 2@\n@good.c@ 5 0 1 @g.h@ 1 @p@\n"},
        {"two blanks before the newline", "@version 2@\n@good.c@ 5 0 1 @g.h@ 1 @p@  \n"},
        {"a blank after the entries", canonical + " "},
        {"junk after the entries", canonical + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        header_cache_done();
        std::string file = use_cache_file();
        make("cache", c.text);
        EXPECT_EQ(next_run(), "hcache read from file " + file + "\n");
        Target* g = find_target(("hc:good:" + root_).c_str());
        g->bound_name = newstr("good.c");
        g->time = 5;
        List* p = make_list({"p"});
        std::string out;
        std::string got = scan(g, &out, p);
        list_release(p);
        EXPECT_EQ(got, "g.h ");
        EXPECT_EQ(out, "using header cache for good.c\n");
        EXPECT_EQ(save(), "hcache written to " + file + ".\t 1 dependencies, 100% hit rate\n");
        EXPECT_EQ(slurp(file), canonical);
    }

    // A saturated number is written back as the largest one.
    header_cache_done();
    std::string file = use_cache_file();
    make("cache", "@version 2@\n@big.c@ 99999999999999999999 0 0 0 \n");
    next_run();
    Target* big = find_target(("hc:big:" + root_).c_str());
    big->bound_name = newstr("big.c");
    big->time = INT64_MAX;
    captured_stdout_at(6, [&] { list_release(cached_header_scan(big, nullptr)); });
    save();
    EXPECT_EQ(slurp(file), "@version 2@\n@big.c@ 9223372036854775807 0 0 0 \n");
}

// The file is read in blocks of 64 KB. A name padded by one more character each time puts
// the first block's end at every place in an entry in turn: inside a number, a string, an
// escape and between fields. Every entry must still be read, used and left as it was.
TEST_F(HeaderCacheTest, EntriesAcrossBlockEndsAreReadWhole)
{
    std::string file = use_cache_file();
    const int count = 1300;  // about 70 KB
    List* p = make_list({"p"});
    std::vector<Target*> targets;
    for (int i = 0; i <= count; ++i) {
        Target* t = find_target(("hc:block:" + std::to_string(i) + ":" + root_).c_str());
        t->bound_name = newstr(("f" + std::to_string(i) + ".c").c_str());
        t->time = 1700000000123456789 + i;
        targets.push_back(t);
    }
    for (int pad = 0; pad < 64; ++pad) {
        SCOPED_TRACE(pad);
        header_cache_done();
        use_cache_file();
        targets[0]->bound_name = newstr(("f" + std::string(pad, 'x') + ".c").c_str());
        std::string text = "@version 2@\n";
        for (Target* t : targets)
            text += "@" + std::string(t->bound_name) + "@ " + std::to_string(t->time) +
                    " 0 2 @h#@" + t->bound_name + "@ @##@ 1 @p@ \n";
        make("cache", text);
        next_run();
        int wrong = 0;
        for (Target* t : targets) {
            List* l = cached_header_scan(t, p);
            wrong += list_text(l) != "h@" + std::string(t->bound_name) + " # ";
            list_release(l);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(save(), "hcache written to " + file + ".\t " + std::to_string(count + 1) +
                              " dependencies, 100% hit rate\n");
        EXPECT_EQ(slurp(file), text);
    }
    list_release(p);
}

TEST_F(HeaderCacheTest, EntriesAgeOutAfterMaxAgeRunsUnused)
{
    std::string file = use_cache_file();
    header_cache_load();
    scan(source("old.c", "#include \"o.h\"\n"));
    save();
    // Loaded with age k in run k; the run that loads it with age 101 drops it.
    for (int run = 1; run <= 100; ++run) {
        next_run();
        save();
    }
    EXPECT_NE(slurp(file).find("old.c@ 1000 100 "), std::string::npos) << slurp(file);
    next_run();
    save();
    EXPECT_EQ(slurp(file), "@version 2@\n");
}

TEST_F(HeaderCacheTest, MaxAgeValues)
{
    struct Case {
        const char* value;  // nullptr: unset
        int max_age;
    };
    const Case cases[] = {
        {nullptr, 100}, {"3", 3}, {"0", 0}, {"-5", 0}, {"99999999999", 2147483647}};
    for (const Case& c : cases) {
        variable_set("HCACHEMAXAGE", c.value ? make_list({c.value}) : nullptr, ASSIGN_REPLACE);
        EXPECT_EQ(header_cache_max_age(), c.max_age) << (c.value ? c.value : "unset");
    }

    // Age 0 keeps every entry and writes it with age 0; a small limit drops early.
    std::string file = use_cache_file();
    header_cache_load();
    scan(source("kept.c", "#include \"k.h\"\n"));
    save();
    variable_set("HCACHEMAXAGE", make_list({"-1"}), ASSIGN_REPLACE);
    for (int run = 0; run < 5; ++run) {
        next_run();
        save();
    }
    EXPECT_NE(slurp(file).find("kept.c@ 1000 0 "), std::string::npos) << slurp(file);
    variable_set("HCACHEMAXAGE", make_list({"2"}), ASSIGN_REPLACE);
    next_run();
    save();
    next_run();
    save();
    EXPECT_NE(slurp(file).find("kept.c@ 1000 2 "), std::string::npos) << slurp(file);
    next_run();
    save();
    EXPECT_EQ(slurp(file), "@version 2@\n");
}

TEST_F(HeaderCacheTest, TimesBeyond32BitsRoundTripAndHugeNumbersSaturate)
{
    std::string file = use_cache_file();
    header_cache_load();
    Target* big = source("big.c", "#include \"b.h\"\n", int64_t{5000000000});
    Target* early = source("early.c", "#include \"e.h\"\n", -7);
    scan(big);
    scan(early);
    save();
    std::string text = slurp(file);
    EXPECT_NE(text.find("big.c@ 5000000000 0 "), std::string::npos) << text;
    // A time before 1970 cannot be read back (no sign): it is stored as 0, a plain miss.
    EXPECT_NE(text.find("early.c@ 0 0 "), std::string::npos) << text;
    next_run();
    std::string out;
    scan(big, &out);
    EXPECT_EQ(out.rfind("using header cache", 0), 0u) << out;
    scan(early, &out);
    EXPECT_EQ(out.rfind("header cache out of date", 0), 0u) << out;

    // Digits beyond 64 bits saturate rather than wrap; a huge age stays the largest age.
    header_cache_done();
    make("cache", "@version 2@\n@sat.c@ 99999999999999999999999 99999999999999 0 0 \n");
    variable_set("HCACHEMAXAGE", make_list({"0"}), ASSIGN_REPLACE);
    EXPECT_EQ(next_run(), "hcache read from file " + file + "\n");
    Target* sat = find_target(("hc:sat:" + root_).c_str());
    sat->bound_name = newstr("sat.c");
    sat->time = INT64_MAX;
    captured_stdout_at(6, [&] { list_release(cached_header_scan(sat, nullptr)); });
    save();
    EXPECT_NE(slurp(file).find("@sat.c@ 9223372036854775807 0 0 0 \n"), std::string::npos)
        << slurp(file);
}

TEST_F(HeaderCacheTest, SaveGoesThroughATemporaryFile)
{
    // Other processes' temporary files, however many, are neither used nor removed; one
    // under this process's name is a leftover of a dead one and is replaced. None is left.
    std::string file = use_cache_file();
    const std::string own = "cache.tmp" + std::to_string(platform_process_id());
    make("cache.tmp", "not ours");
    for (int i = 1; i < 120; ++i)
        make("cache.tmp" + std::to_string(i) + "x", "not ours");
    make(own, "left over");
    header_cache_load();
    scan(source("t.c", "#include \"t.h\"\n"));
    EXPECT_EQ(save().rfind("hcache written to ", 0), 0u);
    EXPECT_EQ(slurp(path("cache.tmp")), "not ours");
    EXPECT_EQ(slurp(path("cache.tmp7x")), "not ours");
    EXPECT_NE(slurp(file).find("t.c@"), std::string::npos);
    EXPECT_FALSE(fs::exists(path(own)));

    // When the cache cannot be replaced, or the temporary file cannot be made, the run
    // says so; the temporary file goes and nothing changes.
    header_cache_done();
    fs::create_directories(path("blocked/inside"));
    std::string blocked = use_cache_file("blocked");
    captured_stdout_at(6, [] { header_cache_load(); });
    scan(source("u.c", "#include \"u.h\"\n"));
    EXPECT_EQ(save(), "kiv: warning: the cache could not be saved: " + blocked + "\n");
    EXPECT_TRUE(fs::is_directory(path("blocked/inside")));
    EXPECT_FALSE(fs::exists(path("blocked.tmp" + std::to_string(platform_process_id()))));

    header_cache_done();
    std::string absent = use_cache_file("no/such/dir/cache");
    captured_stdout_at(6, [] { header_cache_load(); });
    scan(source("v.c", "#include \"v.h\"\n"));
    EXPECT_EQ(save(), "kiv: warning: the cache could not be saved: " + absent + "\n");
}

TEST_F(HeaderCacheTest, EntriesTheReaderWouldRefuseAreLeftOut)
{
    // A text over 1023 characters would end the next load there (as invalid, or as the end
    // of the entries) and lose every later entry; such an entry is not written and its file
    // is scanned again.
    std::string file = use_cache_file();
    header_cache_load();
    scan(source("before.c", "#include \"b.h\"\n"));
    Target* long_name = find_target(("hc:long:" + root_).c_str());
    long_name->bound_name = newstr((root_ + "/" + std::string(1100, 'l') + ".c").c_str());
    long_name->time = 1;
    scan(long_name);
    List* long_pattern = make_list({std::string(1024, 'p')});
    scan(source("pattern.c", "x\n"), nullptr, long_pattern);
    list_release(long_pattern);
    scan(source("after.c", "#include \"a.h\"\n"));
    EXPECT_EQ(save(), "hcache written to " + file + ".\t 2 dependencies, 0% hit rate\n");
    EXPECT_EQ(next_run(), "hcache read from file " + file + "\n");
    std::string text = slurp(file);
    EXPECT_NE(text.find("before.c@"), std::string::npos) << text;
    EXPECT_NE(text.find("after.c@"), std::string::npos) << text;
}

}  // namespace

// Include lists of every length, one longer than the blocks the names are kept in among
// them, are handed out and written back whole and in order, beside an entry scanned anew.
TEST_F(HeaderCacheTest, IncludeListsOfEveryLengthAreKeptWhole)
{
    std::string file = use_cache_file();
    Target* fresh = source("fresh.c", "#include \"n1.h\"\n#include \"n2.h\"\n", 2000);
    const std::vector<int> lengths = {3, 9000, 0, 2, 8190, 1, 4};
    std::vector<Target*> targets;
    std::vector<std::string> expected;
    std::string pattern = "1 @";
    for (const char* c = kPattern; *c; ++c)
        pattern += *c == '#' ? std::string("##") : std::string(1, *c);
    pattern += "@ \n";
    std::string read = "@version 2@\n";
    std::string written =
        "@version 2@\n@" + std::string(fresh->bound_name) + "@ 2000 0 2 @n1.h@ @n2.h@ " + pattern;
    for (size_t i = 0; i < lengths.size(); ++i) {
        Target* t = find_target(("hc:long:" + std::to_string(i) + ":" + root_).c_str());
        t->bound_name = newstr(("l" + std::to_string(i) + ".c").c_str());
        t->time = 5;
        targets.push_back(t);
        std::string names;
        std::string text;
        for (int n = 0; n < lengths[i]; ++n) {
            std::string name = "h" + std::to_string(i) + "_" + std::to_string(n) + ".h";
            names += name + " ";
            text += "@" + name + "@ ";
        }
        expected.push_back(names);
        std::string entry = "@" + std::string(t->bound_name) + "@ 5 ";
        std::string rest = std::to_string(lengths[i]) + " " + text + pattern;
        read += entry + "1 " + rest;  // an older age, so that the save writes
        written += entry + "0 " + rest;
    }
    make("cache", read);
    EXPECT_EQ(next_run(), "hcache read from file " + file + "\n");
    fresh->time = 2000;
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_TRUE(list_text(cached_header_names(targets[i], patterns_)) == expected[i]) << i;
        if (i == 2) {
            EXPECT_EQ(list_text(cached_header_names(fresh, patterns_)), "n1.h n2.h ");
        }
    }
    save();
    EXPECT_TRUE(slurp(file) == written);
}

// The memory trace (-d9) shows a line for every name an entry keeps, when it is kept: the
// names the load reads and those a scan finds, with the patterns; a hit keeps nothing.
TEST_F(HeaderCacheTest, TheMemoryTraceShowsTheNamesEntriesKeep)
{
    auto list_lines = [](const std::string& out) {
        std::string lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("list > ", 0) == 0)
                lines += line + "\n";
        return lines;
    };
    use_cache_file();
    make("cache", "@version 2@\n@good.c@ 5 0 2 @a.h@ @b.h@ 1 @p@ \n");
    header_cache_done();
    header_cache_file();
    EXPECT_EQ(list_lines(captured_stdout_at(9, [] { header_cache_load(); })),
              "list > a.h <\nlist > b.h <\nlist > p <\n");

    Target* good = find_target(("hc:good:" + root_).c_str());
    good->bound_name = newstr("good.c");
    good->time = 5;
    List* p = make_list({"p"});
    EXPECT_EQ(list_lines(captured_stdout_at(9, [&] { cached_header_names(good, p); })), "");
    list_release(p);

    Target* a = source("a.c", "#include \"x.h\"\n");
    EXPECT_EQ(list_lines(captured_stdout_at(9, [&] { cached_header_names(a, patterns_); })),
              "list > x.h <\nlist > " + std::string(kPattern) + " <\n");
}
