// Header scanning over fixture files in a fresh temporary directory per test. The rule
// that HDRRULE names is real rule text which records its three arguments in a variable,
// so each test sees exactly what the rule received and how often it was called.
#include "analysis/headers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/hcache.h"
#include "core/list.h"
#include "core/options.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "tests/support/support.h"

namespace {

class HeaderScanTest : public ScratchDirTest {
  protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        header_cache_done();
        header_cache_load();
        saved_hdrscan_ = variable_swap("HDRSCAN", nullptr);
        saved_hdrrule_ = variable_swap("HDRRULE", nullptr);
        variable_set("HDR_GOT", nullptr, ASSIGN_REPLACE);
        // Records each call as "[ name | found... | bound ]".
        run_rules("rule HdrGot { HDR_GOT += \"[\" $(1) \"|\" $(2) \"|\" $(3) \"]\" ; }\n");
    }

    void TearDown() override
    {
        run_options.header_scanning = 1;
        header_cache_done();
        list_release(variable_swap("HDRSCAN", saved_hdrscan_));
        list_release(variable_swap("HDRRULE", saved_hdrrule_));
        ScratchDirTest::TearDown();
    }

    // A target bound to the fixture `rel` holding `text`, with HDRSCAN and HDRRULE on it.
    Target* source(const std::string& rel, const std::string& text, bool with_rule = true)
    {
        Target* t = find_target(("<hdr>" + root_ + "/" + rel).c_str());
        t->bound_name = newstr(make(rel, text).c_str());
        t->time = 1000;
        t->binding = Binding::exists;
        t->settings = settings_add(t->settings, ASSIGN_REPLACE, "HDRSCAN",
                                   make_list({"^#include[ ]*[<\"]([^\">]*)[\">]"}));
        if (with_rule)
            t->settings =
                settings_add(t->settings, ASSIGN_REPLACE, "HDRRULE", make_list({"HdrGot"}));
        return t;
    }

    // Scans `t` the way the analysis does, with its settings current.
    std::string scan(Target* t)
    {
        return captured_stdout_at(6, [t] {
            settings_push(t->settings);
            scan_headers(t);
            settings_pop(t->settings);
        });
    }

    std::string got() { return list_text(variable_get("HDR_GOT")); }

    List* saved_hdrscan_ = nullptr;
    List* saved_hdrrule_ = nullptr;
};

TEST_F(HeaderScanTest, FoundNamesGoToTheRuleInOneCall)
{
    Target* t = source("main.c",
                       "#include <stdio.h>\nint x;\n#include \"local.h\"\n/* #include <no.h> */\n");
    EXPECT_EQ(scan(t), "header scan " + std::string(t->name) +
                           "\nheader found: stdio.h\nheader found: local.h\n");
    EXPECT_EQ(got(), "[ " + std::string(t->name) + " | stdio.h local.h | " + t->bound_name + " ] ");

    // The second scan of the unchanged file is answered by the cache, with the same call.
    variable_set("HDR_GOT", nullptr, ASSIGN_REPLACE);
    EXPECT_EQ(scan(t), "header scan " + std::string(t->name) + "\nusing header cache for " +
                           t->bound_name + "\n");
    EXPECT_EQ(got(), "[ " + std::string(t->name) + " | stdio.h local.h | " + t->bound_name + " ] ");
}

TEST_F(HeaderScanTest, NothingFoundMeansNoCall)
{
    Target* t = source("plain.c", "int main() { return 0; }\n");
    EXPECT_EQ(scan(t), "header scan " + std::string(t->name) + "\n");
    EXPECT_EQ(got(), "");
    // A rule name that names no rule is not even looked at.
    t->settings =
        settings_add(t->settings, ASSIGN_REPLACE, "HDRRULE", make_list({"HdrNoSuchRule"}));
    EXPECT_EQ(scan(t), "header scan " + std::string(t->name) + "\nusing header cache for " +
                           t->bound_name + "\n");
}

TEST_F(HeaderScanTest, DashPTurnsScanningOff)
{
    Target* t = source("off.c", "#include <a.h>\n");
    run_options.header_scanning = 0;
    EXPECT_EQ(scan(t), "");
    EXPECT_EQ(got(), "");
    // Not even the cache was asked: the first real scan reads the file.
    run_options.header_scanning = 1;
    EXPECT_EQ(scan(t), "header scan " + std::string(t->name) + "\nheader found: a.h\n");
}

TEST_F(HeaderScanTest, OnlyTargetsWithBothVariablesAreScanned)
{
    variable_set("HDRSCAN", make_list({"^#include <(.*)>"}), ASSIGN_REPLACE);
    Target* with = source("with.c", "#include <w.h>\n");
    Target* without = source("without.c", "#include <v.h>\n", false);
    // The global HDRSCAN is what `without` sees once its own setting is dropped.
    settings_free(without->settings);
    without->settings = nullptr;
    EXPECT_EQ(scan(without), "");
    EXPECT_EQ(scan(with), "header scan " + std::string(with->name) + "\nheader found: w.h\n");
    EXPECT_EQ(got(), "[ " + std::string(with->name) + " | w.h | " + with->bound_name + " ] ");
}

TEST_F(HeaderScanTest, LinesPatternsAndGroups)
{
    const std::string long_prefix(1015, 'y');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> patterns;
        std::string found;
    };
    std::vector<std::string> eleven;
    for (char c = 'a'; c <= 'k'; ++c)
        eleven.push_back(std::string("(") + c + ")");
    const std::vector<Case> cases = {
        {"line order, then pattern order", "b a\nc\n", {"(a)", "(b)", "(c)"}, "a b c "},
        {"a pattern without a group", "abc\n", {"b", "(c)"}, "c "},
        {"group 1 left out of the match", "x\ny\n", {"x|(y)"}, "y "},
        {"only group 1", "k=v\n", {"(k)=(v)"}, "k "},
        {"the eleventh pattern is ignored", "jk\n", eleven, "j "},
        {"a broken pattern never matches", "q\n", {"(", "(q)"}, "q "},
        {"a line of only a newline", "\n\nname\n", {"^([a-z]*)"}, "  name "},
        {"a long line is matched in pieces",
         std::string(1100, 'y') + "inc <q>\n",
         {"inc <([a-z]*)>"},
         "q "},
        {"a name across the 1023rd character is lost",
         long_prefix + "inc <abcdefghij>\n",
         {"inc <([a-z]*)>"},
         ""},
        // '$' is the end of the text, so only a last line without newline ends there.
        {"the newline stays on the line", "end one\nend two", {"^end ([a-z]*)$"}, "two "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = make("lines.c", c.text);
        List* patterns = make_list(c.patterns);
        std::string found;
        std::string out = captured_stdout_at(6, [&] {
            List* l = scan_file_for_headers(file.c_str(), patterns);
            found = list_text(l);
            list_release(l);
        });
        EXPECT_EQ(found, c.found);
        list_release(patterns);
        // A broken pattern reports itself on every line it is tried on.
        if (c.patterns[0] == "(") {
            EXPECT_EQ(out, "re error unmatched ()\nre error NULL parameter\nheader found: q\n");
        }
    }
    List* any = make_list({"(.*)"});
    EXPECT_EQ(scan_file_for_headers((root_ + "/absent.c").c_str(), any), nullptr);
    list_release(any);
}

// Reading a FIFO blocks until a writer comes, and /dev/zero never ends: neither is scanned,
// where the system has them.
TEST_F(HeaderScanTest, OnlyRegularFilesAreScanned)
{
    std::vector<std::string> specials;
    std::error_code ec;
    if (std::filesystem::exists("/dev/zero")) {
        std::filesystem::create_symlink("/dev/zero", path("zero.h"), ec);
        if (!ec)
            specials.push_back(path("zero.h"));
    }
    if (std::system(("mkfifo '" + path("fifo.h") + "' 2>/dev/null").c_str()) == 0)
        specials.push_back(path("fifo.h"));
    if (specials.empty())
        GTEST_SKIP() << "no FIFO or /dev/zero here";
    List* any = make_list({"(.*)"});
    for (const std::string& file : specials)
        EXPECT_EQ(scan_file_for_headers(file.c_str(), any), nullptr) << file;
    list_release(any);
}

TEST_F(HeaderScanTest, ABacktrackingPatternGivesUpOncePerFile)
{
    // Each line would exhaust a search of its own (every split of the a's fails at "/y"
    // before "/x" is reached); the file's budget runs out on the first, and the rest of the
    // file is not searched. The next file starts afresh.
    std::string line = std::string(40, 'a') + "/y/x\n";
    std::string file = make("slow.c", "inc <p>\n" + line + line + line + "inc <q>\n");
    List* patterns = make_list({"([a-z]+)*/x", "inc <([a-z]*)>"});
    for (int pass = 0; pass < 2; ++pass) {
        std::string found;
        std::string out = captured_stdout([&] {
            List* l = scan_file_for_headers(file.c_str(), patterns);
            found = list_text(l);
            list_release(l);
        });
        EXPECT_EQ(out, "re error match too complex\n");
        EXPECT_EQ(found, "p ");
    }
    list_release(patterns);
}

}  // namespace
