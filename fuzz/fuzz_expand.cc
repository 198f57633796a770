// Expands arbitrary bytes as one word, with a few variables and argument Lists set up, to
// show that no word (unterminated references, stray brackets and colons, nested names)
// makes the expansion read outside its text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/list.h"
#include "core/strpool.h"
#include "core/variable.h"
#include "language/expand.h"

namespace {

List* make_list(std::initializer_list<const char*> items)
{
    List* l = nullptr;
    for (const char* s : items)
        l = list_add(l, s, 0);
    return l;
}

const char* const kNames[] = {"x", "y", "n", "m", "f"};

ListOfLists* setup()
{
    variable_set("x", make_list({"a", "b"}), ASSIGN_REPLACE);
    variable_set("y", make_list({"1", "2", "3"}), ASSIGN_REPLACE);
    variable_set("n", make_list({"x", "y", "z"}), ASSIGN_REPLACE);
    variable_set("m", make_list({"x:U", "y[2]", "x]", "$(x)"}), ASSIGN_REPLACE);
    variable_set("f", make_list({"<g>D:\\src/sub\\main.c(m.o)", "/", "", "a.b/c("}),
                 ASSIGN_REPLACE);
    static ListOfLists args;
    lists_clear(&args);
    lists_add(&args, make_list({"t1", "t2"}));
    lists_add(&args, make_list({"s1.c", "dir/s2.c"}));
    lists_add(&args, make_list({"x"}));
    return &args;
}

// Releases what setup made and every pooled string, so that a long campaign keeps the
// memory of one input: every word expanded would otherwise stay pooled for good.
void teardown(ListOfLists* args)
{
    lists_release(args);
    for (const char* name : kNames)
        list_release(variable_swap(name, nullptr));
    variables_done();
    strings_release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every reference may multiply the number of results, so long words with many
    // references only measure the allocator; they add no new paths.
    if (size > 512)
        return 0;
    int references = 0;
    for (size_t i = 0; i + 1 < size; ++i)
        if (data[i] == '$' && data[i + 1] == '(')
            ++references;
    if (references > 8)
        return 0;

    // An exact-size copy without a terminator, so any read past the end is caught.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size)
        std::memcpy(text.get(), data, size);
    ListOfLists* args = setup();
    List* l = expand_variables(nullptr, text.get(), text.get() + size, args, 0);
    list_release(l);
    teardown(args);
    return 0;
}
