// Splitting a compile command into the words of compile_commands.json; the database itself
// is checked end to end with a real consumer.
#include "execution/compdb.h"

#include <gtest/gtest.h>

namespace {

TEST(Compdb, WordsSplitAtBlanksAndDoubleQuotesGroup)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"gcc -c -o a.o  a.c", {"gcc", "-c", "-o", "a.o", "a.c"}},
        {"\tcc\t-O2 \r", {"cc", "-O2"}},
        {"cc \"-DNAME=a b\" x.c", {"cc", "-DNAME=a b", "x.c"}},
        {"cc -I\"dir with blank\"/inc", {"cc", "-Idir with blank/inc"}},
        {"cl /Fo\"\" C:\\src\\a.c", {"cl", "/Fo", "C:\\src\\a.c"}},  // backslashes stay
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compdb_words(c.line), c.words) << c.line;
}

}  // namespace
