// Binding against real files in a fresh temporary directory per test. The "bindings" table
// lives for the whole process, so every test works below its own directory and never
// relies on what another test has or has not looked at.
#include "analysis/binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/list.h"
#include "core/options.h"
#include "core/target.h"
#include "core/variable.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;

std::string fold(std::string s)
{
    if (platform_folds_case())
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string join(const std::string& dir, const std::string& name)
{
    return dir + platform_dir_separator() + name;
}

TimeStamp file_time(const std::string& path)
{
    TimeStamp t = 0;
    EXPECT_EQ(platform_stat_time(path.c_str(), &t), 0) << path;
    return t;
}

int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

void set_words(const char* name, const std::vector<std::string>& words)
{
    variable_set(name, make_list(words), ASSIGN_REPLACE);
}

class BindingTest : public ScratchDirTest {
  protected:
    void TearDown() override
    {
        set_words("LOCATE", {});
        set_words("SEARCH", {});
        ScratchDirTest::TearDown();
    }

    std::string dir(const std::string& rel)
    {
        std::error_code ec;
        fs::create_directories(fs::path(root_) / rel, ec);
        return join(root_, rel);
    }
};

TEST_F(BindingTest, SearchTakesTheFirstDirectoryThatHasTheFile)
{
    std::string a = dir("a"), b = dir("b");
    make("a/both.c");
    make("b/both.c");
    make("b/onlyb.c");
    set_words("SEARCH", {a, b});

    int64_t t = -1;
    EXPECT_EQ(std::string(search_file("both.c", &t)), join(a, "both.c"));
    EXPECT_EQ(t, file_time(join(a, "both.c")));
    EXPECT_EQ(std::string(search_file("onlyb.c", &t)), join(b, "onlyb.c"));
    EXPECT_EQ(t, file_time(join(b, "onlyb.c")));
    // Grist names a context, not a file: it is dropped from the bound name.
    EXPECT_EQ(std::string(search_file("<src>both.c", &t)), join(a, "both.c"));

    // Neither directory has it: the plain name, looked up in the current directory.
    std::string out = captured_stdout_at(6, [&] {
        EXPECT_EQ(std::string(search_file("orvy-bind-nowhere.c", &t)), "orvy-bind-nowhere.c");
    });
    EXPECT_EQ(t, 0);
    EXPECT_NE(out.find("search orvy-bind-nowhere.c: " + join(a, "orvy-bind-nowhere.c") + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("search orvy-bind-nowhere.c: " + join(b, "orvy-bind-nowhere.c") + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("search orvy-bind-nowhere.c: orvy-bind-nowhere.c\n"), std::string::npos)
        << out;
}

TEST_F(BindingTest, LocateUsesOnlyItsFirstWordAndBindsEvenWithoutAFile)
{
    std::string first = dir("first"), second = dir("second"), search = dir("search");
    make("second/out.o");
    make("search/out.o");
    set_words("LOCATE", {first, second});
    set_words("SEARCH", {search});

    int64_t t = -1;
    std::string out = captured_stdout_at(
        6, [&] { EXPECT_EQ(std::string(search_file("out.o", &t)), join(first, "out.o")); });
    EXPECT_EQ(t, 0);
    EXPECT_EQ(count_of(out, "locate out.o: " + join(first, "out.o") + "\n"), 1) << out;
    EXPECT_EQ(count_of(out, "search "), 0) << out;
}

// A target's own LOCATE and SEARCH are read without pushing its settings; the answer must
// be the one binding under the pushed settings gives, an empty setting hiding the global.
TEST_F(BindingTest, SettingsReadInPlaceBindAsPushedOnes)
{
    std::string g = dir("g"), own = dir("own");
    make("g/f.c");
    make("own/f.c");
    struct Case {
        std::vector<std::string> global_locate, global_search;
        bool has_locate, has_search;  // whether the target sets them
        std::vector<std::string> locate, search;
        std::string want;  // the directory bound into, "" for none
    } cases[] = {
        {{}, {g}, false, false, {}, {}, g},     {{}, {g}, false, true, {}, {own}, own},
        {{}, {g}, false, true, {}, {}, ""},     {{g}, {}, true, false, {own}, {}, own},
        {{g}, {own}, true, false, {}, {}, own}, {{}, {}, true, true, {}, {g}, g},
    };
    for (const Case& c : cases) {
        set_words("LOCATE", c.global_locate);
        set_words("SEARCH", c.global_search);
        Settings* s = nullptr;
        if (c.has_locate)
            s = settings_add(s, ASSIGN_REPLACE, "LOCATE", make_list(c.locate));
        if (c.has_search)
            s = settings_add(s, ASSIGN_REPLACE, "SEARCH", make_list(c.search));

        int64_t direct_time = -1, pushed_time = -1;
        std::string direct = search_file_under("f.c", s, &direct_time);
        settings_push(s);
        std::string pushed = search_file("f.c", &pushed_time);
        settings_pop(s);
        settings_free(s);

        std::string want = c.want.empty() ? "f.c" : join(c.want, "f.c");
        EXPECT_EQ(direct, want) << c.want;
        EXPECT_EQ(pushed, want) << c.want;
        EXPECT_EQ(direct_time, pushed_time) << c.want;
    }
}

// A path missing from the directory just listed is known absent without another look;
// paths that only look as if they were in that directory must still be found.
TEST_F(BindingTest, PathsNextToTheLastDirectoryListedAreStillFound)
{
    std::string a = dir("a");
    std::string ab = dir("ab");
    dir("a/sub");
    make("ab/x.c");
    make("a/sub/y.c");
    std::string beside = make("ab.c");
    int n = 0;
    for (const std::string& found : {join(ab, "x.c"), join(join(a, "sub"), "y.c"), beside}) {
        std::string missing = join(a, "none" + std::to_string(n++) + ".c");
        EXPECT_EQ(cached_file_time(missing.c_str()), 0);  // lists a, if not yet
        EXPECT_EQ(cached_file_time(found.c_str()), file_time(found)) << found;
        EXPECT_EQ(cached_file_time((missing + "x").c_str()), 0);
    }
}

TEST_F(BindingTest, MissingDirectoryIsAskedOnce)
{
    std::string missing = join(root_, "nodir");
    std::string out = captured_stdout_at(6, [&] {
        EXPECT_EQ(cached_file_time(join(missing, "x.c").c_str()), 0);
        EXPECT_EQ(cached_file_time(join(missing, "y.c").c_str()), 0);
    });
    EXPECT_EQ(out, "scan directory " + fold(missing) + "\n");
}

TEST_F(BindingTest, DirectoryIsEnumeratedOnceAndLaterFilesStayAbsent)
{
    std::string d = dir("src");
    make("src/one.c");
    make("src/two.c");

    std::string out = captured_stdout_at(6, [&] {
        EXPECT_EQ(cached_file_time(join(d, "one.c").c_str()), file_time(join(d, "one.c")));
        EXPECT_EQ(cached_file_time(join(d, "two.c").c_str()), file_time(join(d, "two.c")));
        EXPECT_EQ(cached_file_time(join(d, "three.c").c_str()), 0);
    });
    std::string key = fold(d);
    EXPECT_EQ(count_of(out, "scan directory " + key + "\n"), 1) << out;
    for (const char* entry : {".", "..", "one.c", "two.c"})
        EXPECT_EQ(count_of(out, "time ( " + join(key, entry) + " ) : FOUND\n"), 1) << entry << "\n"
                                                                                   << out;
    EXPECT_EQ(count_of(out, "time ( "), 4) << out;

    // Created after the scan, as an action would: the table's answer stands.
    make("src/three.c");
    make("src/four.c");
    out = captured_stdout_at(6, [&] {
        EXPECT_EQ(cached_file_time(join(d, "three.c").c_str()), 0);
        EXPECT_EQ(cached_file_time(join(d, "four.c").c_str()), 0);
    });
    EXPECT_EQ(out, "");
}

TEST_F(BindingTest, LetterCaseFollowsThePlatform)
{
    std::string d = dir("Src");
    make("Src/Util.H");
    int64_t want = file_time(join(d, "Util.H"));
    std::string out = captured_stdout_at(6, [&] {
        EXPECT_EQ(cached_file_time(join(d, "Util.H").c_str()), want);
        int64_t other = cached_file_time(join(join(root_, "src"), "util.h").c_str());
        if (platform_folds_case())
            EXPECT_EQ(other, want);  // one file, one entry, one scan
        else
            EXPECT_EQ(other, 0);  // a different name in a directory that is not there
    });
    EXPECT_EQ(count_of(out, "scan directory "), platform_folds_case() ? 1 : 2) << out;
}

TEST_F(BindingTest, RootIsSpottedByItsOwnScanThenStatted)
{
    // The root that holds the temporary directory: "/" here, or the drive's "x:\".
    std::string root = platform_has_drives() ? root_.substr(0, 3) : std::string(1, '/');
    std::string out = captured_stdout_at(6, [&] { EXPECT_GT(cached_file_time(root.c_str()), 0); });
    EXPECT_EQ(out.find("time ( " + fold(root) + " ) : SPOTTED\n"), 0u) << out;
    EXPECT_EQ(count_of(out, "scan directory " + fold(root) + "\n"), 1) << out;
}

TEST_F(BindingTest, ScanDirectoryReportsJoinedPathsToItsCallback)
{
    std::string d = dir("g");
    make("g/a.txt");
    std::vector<std::pair<std::string, int>> got;
    scan_directory(
        d.c_str(),
        [](void* c, const char* path, int found, int64_t) {
            static_cast<std::vector<std::pair<std::string, int>>*>(c)->emplace_back(path, found);
        },
        &got);
    std::sort(got.begin(), got.end());
    std::vector<std::pair<std::string, int>> want = {
        {join(d, "."), 1}, {join(d, ".."), 1}, {join(d, "a.txt"), 1}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// A directory is read from the file system once per run: later scans, a Glob's or
// binding's, give the first listing again, names, times and order, with the same trace.
// Forgetting the bindings forgets the listings too.
TEST_F(BindingTest, DirectoryIsListedOnceUntilBindingsAreForgotten)
{
    std::string d = dir("l");
    make("l/a.c");
    make("l/b.c");
    using Entries = std::vector<std::pair<std::string, int64_t>>;
    auto scan = [&] {
        Entries got;
        std::string out = captured_stdout_at(6, [&] {
            scan_directory(
                d.c_str(),
                [](void* c, const char* path, int, int64_t time) {
                    static_cast<Entries*>(c)->emplace_back(path, time);
                },
                &got);
        });
        EXPECT_EQ(out, "scan directory " + d + "\n");
        return got;
    };
    Entries first = scan();
    make("l/later.c");
    EXPECT_EQ(scan(), first);
    bindings_done();
    EXPECT_EQ(scan().size(), first.size() + 1);
}

// ---- Archives ------------------------------------------------------------------------

std::string field(const std::string& text, size_t width)
{
    std::string f = text.substr(0, width);
    f.resize(width, ' ');
    return f;
}

// One member header and its data, padded to an even length as archivers write it.
std::string member(const std::string& name, const std::string& date, const std::string& data,
                   const std::string& size = "", const char* terminator = "`\n")
{
    std::string m = field(name, 16) + field(date, 12) + field("0", 6) + field("0", 6) +
                    field("644", 8) + field(size.empty() ? std::to_string(data.size()) : size, 10) +
                    terminator + data;
    if (data.size() % 2)
        m += '\n';
    return m;
}

const std::string kMagic = "!<arch>\n";

struct ArchiveCase {
    const char* what;
    std::string bytes;
    std::vector<std::pair<std::string, int64_t>> members;  // name in parentheses, date
    bool table_error;
};

std::vector<ArchiveCase> archive_cases()
{
    const std::string nul_table = std::string("a_very_long_name.o\0second_long.o\0", 33);
    const std::string gnu_table = "a_very_long_name.o/\nsub/deep/second_long.o/\n";
    return {
        {"ordinary names, symbol table, odd sizes",
         kMagic + member("/", "0", "sym") + member("one.o/", "1700000001", "abc") +
             member("two.o", "1700000002", "de"),
         {{"", 0}, {"one.o", 1700000001}, {"two.o", 1700000002}},
         false},
        {"64-bit dates, the latest past what nanoseconds hold",
         kMagic + member("late.o/", "4102444800", "x") + member("later.o/", "99999999999", "x"),
         {{"late.o", 4102444800LL}, {"later.o", 99999999999LL}},
         false},
        {"NUL-terminated long names",
         kMagic + member("//", "", nul_table) + member("/0", "11", "x") + member("/19", "12", "y"),
         {{"a_very_long_name.o", 11}, {"second_long.o", 12}},
         false},
        {"slash-newline long names, stored paths",
         kMagic + member("//", "", gnu_table) + member("/0", "21", "x") + member("/20", "22", "y") +
             member("dir/x.o/", "23", "z") + member("win\\w.o", "24", "w"),
         {{"a_very_long_name.o", 21}, {"second_long.o", 22}, {"x.o", 23}, {"w.o", 24}},
         false},
        {"long names without a table, or past its end, are skipped",
         kMagic + member("/0", "31", "x") + member("//", "", gnu_table) +
             member("/9999", "32", "y") + member("/SYM64/", "33", "y") +
             member("kept.o/", "34", "z"),
         {{"kept.o", 34}},
         false},
        {"a name field holding a NUL ends the name there",
         kMagic + member(std::string("nul.o\0junk/", 11), "25", "x") +
             member(std::string("\0", 1), "26", "y"),
         {{"nul.o", 25}, {"", 26}},
         false},
        {"a bad terminator ends the archive",
         kMagic + member("a.o/", "41", "x") + member("b.o/", "42", "y", "", "`X") +
             member("c.o/", "43", "z"),
         {{"a.o", 41}},
         false},
        {"a truncated header ends the archive",
         kMagic + member("a.o/", "51", "x") + member("b.o/", "52", "y").substr(0, 40),
         {{"a.o", 51}},
         false},
        {"a size past the end reports the member and ends",
         kMagic + member("a.o/", "61", "x", "999999999") + member("b.o/", "62", "y"),
         {{"a.o", 61}},
         false},
        {"a negative size ends the archive",
         kMagic + member("a.o/", "71", "x") + member("b.o/", "72", "", "-60") +
             member("c.o/", "73", "z"),
         {{"a.o", 71}},
         false},
        {"a number field is read up to its first stray byte, after blanks and a sign",
         kMagic + member("p.o/", "+5", "x") + member("t.o/", "\t 7", "y") +
             member("s.o/", "8x9", "z") + member("u.o/", "-", "w") +
             member("v.o/", "9", "v", " +1"),
         {{"p.o", 5}, {"t.o", 7}, {"s.o", 8}, {"u.o", 0}, {"v.o", 9}},
         false},
        {"a blank size ends the archive",
         kMagic + member("a.o/", "81", "", " ") + member("b.o/", "82", "z"),
         {},
         false},
        {"a short long-name table",
         kMagic + member("a.o/", "91", "x") + member("//", "", "short/\n", "1000"),
         {{"a.o", 91}},
         true},
        // The archive is read in 64 KB blocks: b's header straddles the end of the first,
        // b itself and the long-name table are larger than a block.
        {"headers across blocks, members and a name table larger than a block",
         kMagic + member("a.o/", "101", std::string(65536 - 8 - 60 - 30, 'a')) +
             member("b.o/", "102", std::string(70000, 'b')) +
             member("//", "", "a-rather-long-member-name.o/\n" + std::string(70000, ' ')) +
             member("/0", "103", "c") + member("d.o/", "104", "d"),
         {{"a.o", 101}, {"b.o", 102}, {"a-rather-long-member-name.o", 103}, {"d.o", 104}},
         false},
        {"no magic", "!<arck>\n" + member("a.o/", "1", "x"), {}, false},
        {"too short for the magic", "!<ar", {}, false},
    };
}

TEST_F(BindingTest, ScanArchiveReadsMemberHeaders)
{
    int n = 0;
    for (const ArchiveCase& c : archive_cases()) {
        SCOPED_TRACE(c.what);
        std::string lib = make("lib" + std::to_string(n++) + ".a", c.bytes);
        std::vector<std::pair<std::string, TimeStamp>> got;
        std::string out = captured_stdout_at(6, [&] {
            scan_archive(
                lib.c_str(),
                [](void* closure, const char* path, int found, TimeStamp time) {
                    EXPECT_EQ(found, 1);
                    static_cast<std::vector<std::pair<std::string, TimeStamp>>*>(closure)
                        ->emplace_back(path, time);
                },
                &got);
        });
        // Member dates are whole seconds; the ones a TimeStamp cannot hold clamp to its end.
        std::vector<std::pair<std::string, TimeStamp>> want;
        for (const auto& [name, seconds] : c.members)
            want.emplace_back(lib + "(" + name + ")", timestamp_from_seconds(seconds));
        EXPECT_EQ(got, want);
        EXPECT_EQ(count_of(out, "error reading string table\n"), c.table_error ? 1 : 0) << out;
        bool has_magic = c.bytes.compare(0, 8, kMagic) == 0;
        EXPECT_EQ(count_of(out, "scan archive " + lib + "\n"), has_magic ? 1 : 0) << out;
    }
}

TEST_F(BindingTest, ArchiveMembersComeFromOneReadAfterTheDirectory)
{
    std::string lib = make("libm.a", kMagic + member("x.o/", "1600000001", "x") +
                                         member("y.o/", "1600000002", "y"));
    std::string key = fold(lib);
    std::string out = captured_stdout_at(6, [&] {
        // The archive was written long after those dates: each member counts as late in its
        // second as its date allows.
        EXPECT_EQ(cached_file_time((lib + "(x.o)").c_str()),
                  timestamp_from_seconds(1600000002) - 1);
        EXPECT_EQ(cached_file_time((lib + "(y.o)").c_str()),
                  timestamp_from_seconds(1600000003) - 1);
        EXPECT_EQ(cached_file_time((lib + "(z.o)").c_str()), 0);
        EXPECT_EQ(cached_file_time(lib.c_str()), file_time(lib));
    });
    size_t scan_dir = out.find("scan directory " + fold(root_) + "\n");
    size_t scan_ar = out.find("scan archive " + key + "\n");
    ASSERT_NE(scan_dir, std::string::npos) << out;
    ASSERT_NE(scan_ar, std::string::npos) << out;
    EXPECT_LT(scan_dir, scan_ar);
    EXPECT_EQ(count_of(out, "scan directory "), 1) << out;
    EXPECT_EQ(count_of(out, "scan archive "), 1) << out;
    EXPECT_EQ(count_of(out, "time ( " + key + "(x.o) ) : FOUND\n"), 1) << out;
}

// A file the run removes (its last build never finished) is missing from then on, and a
// library removed so has no members, though the library was seen before it went.
TEST_F(BindingTest, RemovedFileIsMissingAndKeepsNoMembers)
{
    std::string lib = make("libgone.a", kMagic + member("x.o/", "1600000001", "x"));
    ASSERT_NE(cached_file_time(lib.c_str()), 0);
    std::remove(lib.c_str());
    binding_forget(lib.c_str());
    EXPECT_EQ(cached_file_time(lib.c_str()), 0);
    EXPECT_EQ(cached_file_time((lib + "(x.o)").c_str()), 0);
}

// A member's whole-second date is narrowed by the archive's own time: the member cannot
// have been archived after the archive was last written, nor before its date.
TEST_F(BindingTest, MemberTimesAreBoundedByTheArchiveTime)
{
    const int64_t date = 1600000000;
    struct Case {
        const char* name;
        int64_t archive_seconds;  // the archive file's last-write time
        TimeStamp want;
    };
    const Case cases[] = {
        {"libsame.a", date, timestamp_from_seconds(date)},
        {"liblater.a", date + 60, timestamp_from_seconds(date + 1) - 1},
        {"libearlier.a", date - 60, timestamp_from_seconds(date)},
    };
    // All archives exist before the first lookup scans their directory.
    for (const Case& c : cases) {
        std::string lib = make(c.name, kMagic + member("x.o/", std::to_string(date), "x") +
                                           member("zero.o/", "0", "z"));
        auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(c.archive_seconds));
        fs::last_write_time(lib, fs::file_time_type::clock::from_sys(sys));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string lib = join(root_, c.name);
        EXPECT_EQ(cached_file_time((lib + "(x.o)").c_str()), c.want);
        // An archiver that writes no dates leaves members that read as absent.
        EXPECT_EQ(cached_file_time((lib + "(zero.o)").c_str()), 0);
    }
}

TEST_F(BindingTest, MissingArchiveLeavesMembersAbsent)
{
    std::string lib = join(root_, "nolib.a");
    std::string out =
        captured_stdout_at(6, [&] { EXPECT_EQ(cached_file_time((lib + "(x.o)").c_str()), 0); });
    EXPECT_EQ(count_of(out, "scan archive "), 0) << out;
}

}  // namespace
