#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "language/builtins.h"
#include "language/parse.h"

List* make_list(const std::vector<std::string>& items)
{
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
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // The Windows runtime writes text-mode newlines as CR LF.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

std::string run_rules(const std::string& text)
{
    static bool builtins_defined = false;
    if (!builtins_defined) {
        define_builtin_rules();
        builtins_defined = true;
    }
    static int serial = 0;
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("orvy_rules_" + std::to_string(++serial) + ".kiv");
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::string output = captured_stdout([&] { parse_file(path.string().c_str()); });
    std::filesystem::remove(path);
    return output;
}
