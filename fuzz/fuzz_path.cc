// Fuzzes splitting and joining of file names in both platforms' styles. Every part must lie
// inside the name it came from, also for a name that a join wrote. (A join need not give
// back the name it was split from: a directory's trailing separator is dropped when there is
// no base, so the result may split differently.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/pathname.h"

namespace {

void check_inside(const PathName& f, const std::string& name)
{
    for (const PathPart& p : f.part) {
        if (p.len < 0 || p.len > static_cast<int>(name.size()))
            std::abort();
        if (p.len > 0 && (p.ptr < name.c_str() || p.ptr + p.len > name.c_str() + name.size()))
            std::abort();
    }
}

void check_style(const std::string& name, const PathStyle& style)
{
    PathName f;
    split_path(name.c_str(), &f, style);
    check_inside(f, name);
    std::string joined;
    join_path(&f, &joined, style);

    PathName again;
    split_path(joined.c_str(), &again, style);
    check_inside(again, joined);

    // A directory part joined on its own, and with a root put in front, as binding does.
    parent_path(&f);
    std::string parent;
    join_path(&f, &parent, style);
    f.part[PATH_ROOT] = PathPart{name.c_str(), static_cast<int>(name.size() / 2)};
    join_path(&f, &parent, style);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Names are NUL-terminated strings: the part after a NUL byte is never seen.
    std::string name(reinterpret_cast<const char*>(data), size);
    name.resize(std::strlen(name.c_str()));
    check_style(name, PATH_STYLE_POSIX);
    check_style(name, PATH_STYLE_WINDOWS);
    return 0;
}
