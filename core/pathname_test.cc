// Splitting and joining names under both rule sets, whichever platform runs the tests.
#include "core/pathname.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

// A part points into the split name and has no terminator of its own, so its length must be used;
// reading to the end of the string would give the following parts as well.
std::string part(const PathName& f, PathPartIndex i)
{
    return std::string(f.part[i].ptr, static_cast<size_t>(f.part[i].len));
}

// The parts as "grist|dir|base|suffix|member".
std::string parts(const char* name, const PathStyle& style)
{
    PathName f;
    split_path(name, &f, style);
    // Splitting never finds a root, so it is checked here for each name and left out of the text.
    EXPECT_EQ(f.part[PATH_ROOT].len, 0) << name;
    return part(f, PATH_GRIST) + "|" + part(f, PATH_DIR) + "|" + part(f, PATH_BASE) + "|" +
           part(f, PATH_SUFFIX) + "|" + part(f, PATH_MEMBER);
}

// Splits and joins with the same style; a given root is put in between the two steps, as
// split_path leaves that part empty. The root is only pointed to and must live until the join.
std::string rejoin(const char* name, const PathStyle& style, const char* root = nullptr)
{
    PathName f;
    split_path(name, &f, style);
    if (root != nullptr)
        f.part[PATH_ROOT] = {root, static_cast<int>(std::string(root).size())};
    // Old contents that must be gone afterwards: join_path replaces the string, it does not append
    // to it.
    std::string out = "stale";
    join_path(&f, &out, style);
    return out;
}

struct Case {
    const char* name;
    const char* parts;   // as parts() shows them
    const char* joined;  // after split and join
};

// The join writes a separator only between directory and file name, so those inside the directory
// stay as given: a/b/c.txt becomes a/b\c.txt.
TEST(PathName, WindowsRules)
{
    // In D:\x.c the last separator is at index 2; the directory length 2 is widened to 3, giving
    // D:\, and the join adds no second separator. The member is cut off before the suffix is
    // looked for, so lib.a(obj.o) has suffix .a, and it starts at the first parenthesis, so o.b(c)
    // stays whole. Grist is held without its closing bracket, which the join puts back.
    const Case cases[] = {
        {"D:\\src\\x.c", "|D:\\src|x|.c|", "D:\\src\\x.c"},
        {"D:\\x.c", "|D:\\|x|.c|", "D:\\x.c"},
        {"D:/x.c", "|D:/|x|.c|", "D:/x.c"},
        {"/x.c", "|/|x|.c|", "/x.c"},
        {"\\x.c", "|\\|x|.c|", "\\x.c"},
        {"a/b/c.txt", "|a/b|c|.txt|", "a/b\\c.txt"},
        {"a\\b/c", "|a\\b|c||", "a\\b\\c"},
        {"a/b/", "|a/b|||", "a/b"},
        {"a.b/c", "|a.b|c||", "a.b\\c"},
        {".profile", "|||.profile|", ".profile"},
        {"x.tar.gz", "||x.tar|.gz|", "x.tar.gz"},
        {"lib.a(obj.o)", "||lib|.a|obj.o", "lib.a(obj.o)"},
        {"d\\lib.a(o.b(c))", "|d|lib|.a|o.b(c)", "d\\lib.a(o.b(c))"},
        {"x(y)z", "||x(y)z||", "x(y)z"},
        {"<g>name", "<g||name||", "<g>name"},
        {"<src>lib\\util.a(x.o)", "<src|lib|util|.a|x.o", "<src>lib\\util.a(x.o)"},
        {"<g/x", "|<g|x||", "<g\\x"},                   // no '>': the '<' is ordinary
        {"<a/b>c/d.e", "<a/b|c|d|.e|", "<a/b>c\\d.e"},  // separators in grist do not count
        {"D:foo", "||D:foo||", "D:foo"},
        {"D:", "||D:||", "D:"},
        // A three-character directory on a drive is not the drive's root unless it ends
        // in a separator: the join must keep the separator before the file name.
        {"D:x\\y.c", "|D:x|y|.c|", "D:x\\y.c"},
        {"D:x/y", "|D:x|y||", "D:x\\y"},
        {"", "||||", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parts(c.name, PATH_STYLE_WINDOWS), c.parts) << c.name;
        EXPECT_EQ(rejoin(c.name, PATH_STYLE_WINDOWS), c.joined) << c.name;
    }
}

// Here a backslash and a drive prefix are plain text. D:\x has no separator and is all base, while
// D:/x has the directory D:, which is not widened to a drive root, so the join must write the
// slash.
TEST(PathName, PosixRules)
{
    const Case cases[] = {
        {"/usr/src/x.c", "|/usr/src|x|.c|", "/usr/src/x.c"},
        {"/x.c", "|/|x|.c|", "/x.c"},
        {"\\x.c", "||\\x|.c|", "\\x.c"},
        {"a\\b/c.d", "|a\\b|c|.d|", "a\\b/c.d"},
        {"D:foo", "||D:foo||", "D:foo"},
        {"D:\\x", "||D:\\x||", "D:\\x"},
        {"D:/x", "|D:|x||", "D:/x"},
        {"a/b/", "|a/b|||", "a/b"},
        {"<g>sub/lib.a(m.o)", "<g|sub|lib|.a|m.o", "<g>sub/lib.a(m.o)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parts(c.name, PATH_STYLE_POSIX), c.parts) << c.name;
        EXPECT_EQ(rejoin(c.name, PATH_STYLE_POSIX), c.joined) << c.name;
    }
}

// A root goes after the grist and before the directory, unless it is "." or the directory is
// rooted. Whether it is rooted depends on the style: E:/x.c refuses a root under Windows rules but
// takes one under POSIX rules.
TEST(PathName, Roots)
{
    struct RootCase {
        const PathStyle* style;
        const char* root;
        const char* name;
        const char* joined;
    };
    const RootCase cases[] = {
        {&PATH_STYLE_WINDOWS, "D:\\top", "x.c", "D:\\top\\x.c"},
        {&PATH_STYLE_WINDOWS, ".", "x.c", "x.c"},
        {&PATH_STYLE_WINDOWS, "D:\\top", "\\x.c", "\\x.c"},
        {&PATH_STYLE_WINDOWS, "D:\\top", "/x.c", "/x.c"},
        {&PATH_STYLE_WINDOWS, "D:\\top", "E:\\x.c", "E:\\x.c"},
        {&PATH_STYLE_WINDOWS, "top", "sub/x.c", "top\\sub\\x.c"},
        {&PATH_STYLE_WINDOWS, "top", "<g>x.c", "<g>top\\x.c"},
        {&PATH_STYLE_WINDOWS, "..", "x", "..\\x"},
        {&PATH_STYLE_POSIX, "/top", "x.c", "/top/x.c"},
        {&PATH_STYLE_POSIX, "/top", "/x.c", "/x.c"},
        {&PATH_STYLE_POSIX, "/top", "\\x.c", "/top/\\x.c"},
        {&PATH_STYLE_POSIX, "top", "E:/x.c", "top/E:/x.c"},  // no drives: E: is a name
        {&PATH_STYLE_POSIX, ".", "a/x.c", "a/x.c"},
    };
    for (const RootCase& c : cases)
        EXPECT_EQ(rejoin(c.name, *c.style, c.root), c.joined) << c.root << " + " << c.name;
}

// Each bracket is tested for separately: "g>" gets only the opening one, "<g" (the form split_path
// stores) only the closing one, and "<g>" neither.
TEST(PathName, JoinWritesGristBracketsOnce)
{
    PathName f;
    split_path("x", &f, PATH_STYLE_WINDOWS);
    std::string out;
    // The same PathName and output string serve all four rounds, so each join must also drop the
    // text of the round before.
    for (const char* grist : {"g", "<g", "<g>", "g>"}) {
        f.part[PATH_GRIST] = {grist, static_cast<int>(std::string(grist).size())};
        join_path(&f, &out, PATH_STYLE_WINDOWS);
        EXPECT_EQ(out, "<g>x") << grist;
    }
}

TEST(PathName, ParentPath)
{
    const struct {
        const PathStyle* style;
        const char* name;
        const char* parent;
    } cases[] = {
        {&PATH_STYLE_WINDOWS, "a/b/c.txt", "a/b"},
        {&PATH_STYLE_WINDOWS, "c.txt", ""},
        {&PATH_STYLE_WINDOWS, "D:\\x.c", "D:\\"},
        {&PATH_STYLE_WINDOWS, "<g>d\\lib.a(m.o)", "<g>d"},
        {&PATH_STYLE_POSIX, "/x.c", "/"},
        {&PATH_STYLE_POSIX, "a/b/c.txt", "a/b"},
    };
    for (const auto& c : cases) {
        PathName f;
        split_path(c.name, &f, *c.style);
        parent_path(&f);
        std::string out;
        join_path(&f, &out, *c.style);
        EXPECT_EQ(out, c.parent) << c.name;
    }
}

TEST(PathName, LongNamesJoinWhole)
{
    // Joins are not limited to a fixed buffer.
    std::string dir(3000, 'd');
    // 3000 + 1 + 3000 + 2 characters make 6002; with the root and its separator the result has
    // 8003.
    std::string name = dir + "/" + std::string(3000, 'b') + ".c";
    std::string root(2000, 'r');
    std::string out;
    PathName f;
    split_path(name.c_str(), &f, PATH_STYLE_POSIX);
    // The parts point into name and root, so both strings must stay unchanged until the join is
    // done.
    f.part[PATH_ROOT] = {root.c_str(), static_cast<int>(root.size())};
    join_path(&f, &out, PATH_STYLE_POSIX);
    EXPECT_EQ(out, root + "/" + name);
}

TEST(PathName, PlainFunctionsFollowThePlatform)
{
    PathStyle s = path_style();
    EXPECT_EQ(s.separator, platform_dir_separator());
    EXPECT_EQ(s.backslash, platform_is_dir_separator('\\'));
    EXPECT_EQ(s.drives, platform_has_drives());

    PathName f;
    // The name has both separators, so the two rule sets give different results: with backslash
    // separating, the directory is a\b and the join writes a backslash before c.d; otherwise a\b
    // is one ordinary component and the slash returns.
    split_path("a\\b/c.d", &f);
    std::string out;
    join_path(&f, &out);
    EXPECT_EQ(out, s.drives ? "a\\b\\c.d" : "a\\b/c.d");
}

TEST(PathName, AbsolutePathFoldsAgainstTheCurrentDirectory)
{
    struct Fold {
        const char* name;
        const char* cwd;
        const char* posix;    // under POSIX rules
        const char* windows;  // under Windows rules
    };
    // For ./a//b/../c below /w, the "." and the empty component are skipped, b is kept and then
    // taken back by "..", which leaves /w/a/c. Under POSIX rules C:\w has no leading slash, so it
    // counts as one relative component and stays in front of the name. In c:y the drive matches
    // without regard to case, and the result has the spelling of the current directory. With no
    // current directory, a/../../b/./c drops a but keeps the second "..", as there is nothing left
    // to take back.
    const Fold folds[] = {
        {"a.o", "/w/t", "/w/t/a.o", "\\w\\t\\a.o"},
        {"app/main.o", "/w/t", "/w/t/app/main.o", "\\w\\t\\app\\main.o"},
        // Runs from the top and from a subdirectory name one file with one key.
        {"../app/./main.o", "/w/t/app", "/w/t/app/main.o", "\\w\\t\\app\\main.o"},
        {"./a//b/../c", "/w", "/w/a/c", "\\w\\a\\c"},
        {"../../../x", "/w/t", "/x", "\\x"},  // ".." at the root stays there
        {"/abs/./f", "/w", "/abs/f", "\\abs\\f"},
        {".", "/w/t/", "/w/t", "\\w\\t"},
        // Backslashes separate only under Windows rules.
        {"a\\..\\b", "/w", "/w/a\\..\\b", "\\w\\b"},
        {"sub\\x.o", "C:\\w", "C:\\w/sub\\x.o", "C:\\w\\sub\\x.o"},
        {"..\\x.o", "C:\\w\\t", "C:\\w\\t/..\\x.o", "C:\\w\\x.o"},
        {"\\r\\x.o", "C:\\w", "C:\\w/\\r\\x.o", "C:\\r\\x.o"},
        {"D:\\x\\..\\y", "C:\\w", "C:\\w/D:\\x\\..\\y", "D:\\y"},
        {"c:y", "C:\\w", "C:\\w/c:y", "C:\\w\\y"},  // drive-relative, on our drive
        {"D:y", "C:\\w", "C:\\w/D:y", "D:\\y"},
        {"\\\\srv\\share\\a\\..\\b", "C:\\w", "C:\\w/\\\\srv\\share\\a\\..\\b",
         "\\\\srv\\share\\b"},
        // Without a current directory a relative name is folded only.
        {"a/../../b/./c", "", "../b/c", "..\\b\\c"},
        {"a/..", "", ".", "."},
    };
    // Each row runs under both styles, so a rule for one cannot be changed without showing its
    // effect on the other.
    for (const Fold& f : folds) {
        EXPECT_EQ(absolute_path(f.name, f.cwd, PATH_STYLE_POSIX), f.posix) << f.name;
        EXPECT_EQ(absolute_path(f.name, f.cwd, PATH_STYLE_WINDOWS), f.windows) << f.name;
    }
}

}  // namespace
