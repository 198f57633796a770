// The built-in rules, called through rule text and inspected through the targets and rules
// they leave behind. The tables are process-wide, so every test uses names of its own.
#include "language/builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/target.h"
#include "core/variable.h"
#include "language/parse.h"
#include "tests/support/support.h"

namespace {

std::vector<std::string> value_of(const char* name) { return list_items(variable_get(name)); }

// Keeps list order and duplicates, so a test can check both. A null target gives an empty vector,
// not a crash.
std::vector<std::string> depends_of(Target* t)
{
    std::vector<std::string> v;
    for (TargetList* l = t ? t->depends : nullptr; l; l = l->next)
        v.push_back(l->target->name);
    return v;
}

TEST(Builtins, EveryNameOfABuiltinSharesOneNode)
{
    run_rules("");  // defines the built-in rules
    const std::vector<std::vector<const char*>> groups = {
        {"ALWAYS", "Always"},     {"DEPENDS", "Depends"},
        {"ECHO", "Echo", "echo"}, {"EXIT", "Exit", "exit"},
        {"GLOB", "Glob"},         {"INCLUDES", "Includes"},
        {"LEAVES", "Leaves"},     {"MATCH", "Match"},
        {"NOCARE", "NoCare"},     {"NOTFILE", "NotFile", "NOTIME"},
        {"NOUPDATE", "NoUpdate"}, {"TEMPORARY", "Temporary"},
        {"W32_GETREG"},
    };
    std::vector<ParseNode*> seen;
    for (const auto& names : groups) {
        ParseNode* node = find_rule(names[0])->body;
        ASSERT_NE(node, nullptr) << names[0];
        // One reference per name, for example three for ECHO, Echo and echo. A rule statement that
        // redefines a name releases its reference, so the count holds only while the names are
        // intact.
        EXPECT_EQ(node->refs, static_cast<int>(names.size())) << names[0];
        for (const char* n : names)
            EXPECT_EQ(find_rule(n)->body, node) << n;
        // Rows may share an evaluation function, as DEPENDS and INCLUDES do, but each has a node
        // of its own because the number in the node tells them apart.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), node), 0) << names[0];
        seen.push_back(node);
    }
    // Names are case-sensitive: only the listed spellings exist.
    EXPECT_EQ(find_rule("Notfile")->body, nullptr);
}

TEST(Builtins, FlagRules)
{
    // The flags are or-ed into the target and compared whole below, so each target must be new to
    // the process. bi_f9 stands in the second list, which the flag rules don't read, and stays 0.
    run_rules("ALWAYS bi_f1 ; Leaves bi_f2 ; NoCare bi_f3 ; NOTIME bi_f4 ; NotFile bi_f5 ;\n"
              "NoUpdate bi_f6 ; Temporary bi_f7 bi_f8 : bi_f9 ;\n");
    const std::pair<const char*, int> cases[] = {
        {"bi_f1", TOUCHED},   {"bi_f2", LEAVES},    {"bi_f3", NOCARE},
        {"bi_f4", NOTFILE},   {"bi_f5", NOTFILE},   {"bi_f6", NOUPDATE},
        {"bi_f7", TEMPORARY}, {"bi_f8", TEMPORARY}, {"bi_f9", 0},
    };
    for (const auto& [name, flag] : cases)
        EXPECT_EQ(find_target(name)->flags, flag) << name;
}

TEST(Builtins, DependsAndIncludes)
{
    run_rules("Depends bi_a bi_b : bi_c bi_d ; Depends bi_a : bi_c ;\n"
              "Includes bi_a : bi_h ; INCLUDES bi_a : bi_h2 ;\n");
    Target* a = find_target("bi_a");
    // The second call appends without looking for duplicates, so bi_c appears twice. The Includes
    // calls add nothing here.
    EXPECT_EQ(depends_of(a), (std::vector<std::string>{"bi_c", "bi_d", "bi_c"}));
    EXPECT_EQ(depends_of(find_target("bi_b")), (std::vector<std::string>{"bi_c", "bi_d"}));
    ASSERT_NE(a->includes, nullptr);
    EXPECT_NE(a->includes, a);
    // The first Includes call makes this internal target and the second reuses it, which is why
    // bi_h and bi_h2 end up in one list.
    EXPECT_EQ(a->includes->flags, NOTFILE | INTERNAL);
    EXPECT_EQ(depends_of(a->includes), (std::vector<std::string>{"bi_h", "bi_h2"}));
}

TEST(Builtins, Echo)
{
    // Each element is printed with a blank after it, so an empty string gives " \n" while an empty
    // list gives "\n". The second list, b, is ignored.
    EXPECT_EQ(run_rules("Echo ; Echo a : b ; echo x y ; ECHO \"\" ;\n"), "\na \nx y \n \n");
}

TEST(Builtins, ExitPrintsAndEndsTheRun)
{
    // The statement runs in a child process, so the exit doesn't end the test program. The empty
    // pattern accepts any stderr text.
    EXPECT_EXIT(run_rules("Exit stop now ; Echo after ;\n"), testing::ExitedWithCode(1), "");
}

TEST(Builtins, RedefiningOneNameKeepsTheOthers)
{
    EXPECT_EQ(run_rules("rule echo { }\necho hidden ; ECHO shown ; Echo too ;\n"),
              "shown \ntoo \n");
}

TEST(Builtins, Match)
{
    struct Case {
        const char* text;
        std::vector<std::string> result;
    };
    // Patterns form the outer loop, strings the inner. Groups are given up to the highest that
    // took part: (a)|(b) on b yields "" for group 1, then b, whereas (y)(z)? on y stops after
    // group 1.
    const Case cases[] = {
        {"bi_m = [ Match ([a-z]+)([0-9]*) : ab12 cd ] ;", {"ab", "12", "cd", ""}},
        {"bi_m = [ Match a(b)c : xabcx ] ;", {"b"}},
        {"bi_m = [ Match abc : abc ] ;", {}},
        {"bi_m = [ Match (a)|(b) : b ] ;", {"", "b"}},
        {"bi_m = [ Match (x) (y)(z)? : xyz y ] ;", {"x", "y", "z", "y"}},
        {"bi_m = [ Match (q) : a b ] ;", {}},
    };
    for (const Case& c : cases) {
        run_rules(std::string(c.text) + "\n");
        EXPECT_EQ(value_of("bi_m"), c.result) << c.text;
    }
}

TEST(Builtins, Glob)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "orvy_glob_test";
    fs::remove_all(dir);
    fs::create_directories(dir / "sub.c");
    for (const char* f : {"a.c", "b.h", "c.txt"})
        std::ofstream(dir / f) << "x";

    std::string d = dir.generic_string();
    // The missing directory adds nothing, and the repeated *.c doesn't list a.c twice, since an
    // entry stops at its first matching pattern. The directory sub.c counts too, as only names are
    // compared.
    run_rules("bi_g = [ Glob \"" + d + "\" \"" + d + "/none\" : *.c *.h *.c ] ;\n");
    std::vector<std::string> got = value_of("bi_g");
    std::vector<std::string> names;
    for (const std::string& p : got) {
        // Every result is the directory joined with the entry's name.
        ASSERT_EQ(p.compare(0, d.size(), d), 0) << p;
        // Must end the test on failure, because substr throws when its start lies past the end.
        ASSERT_GT(p.size(), d.size() + 1) << p;
        names.push_back(p.substr(d.size() + 1));
    }
    // Directory entries come in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.c", "b.h", "sub.c"}));
    fs::remove_all(dir);
}

TEST(Builtins, RegistryValueWithoutAPath)
{
    List* root_only = list_add(nullptr, "HKEY_CURRENT_USER", 0);
    EXPECT_EQ(registry_value(nullptr), nullptr);
    // The root name is consumed first, leaving no value name, so the result is null before the
    // platform is asked.
    EXPECT_EQ(registry_value(root_only), nullptr);
    list_release(root_only);
    EXPECT_EQ(run_rules("Echo [ W32_GETREG ] ;\n"), "\n");
}

}  // namespace
