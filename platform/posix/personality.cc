// The POSIX personality: UNIX=true, OS and OSPLAT taken from uname, '/' as the only
// directory separator, no drive letters, ':' between PATH elements, case-sensitive names.
#include "platform/platform.h"

#include <sys/utsname.h>

#include <cctype>
#include <string>

#include "core/version.h"

namespace {

// uname spells the same machine several ways; the language sees one name per family so
// that rule files can switch on OSPLAT without listing every spelling.
std::string machine_name(const std::string& machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return "X86_64";
    if (machine == "aarch64" || machine == "arm64")
        return "ARM64";
    if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0 &&
        machine[1] >= '3' && machine[1] <= '6')
        return "X86";
    std::string upper = machine;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string system_name(const std::string& sysname)
{
    if (sysname == "Linux")
        return "LINUX";
    if (sysname == "Darwin")
        return "MACOSX";
    std::string upper = sysname;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Filled once on first use and kept for the whole run: callers hold the pointers.
struct Personality {
    std::string os;
    std::string os_var;
    std::string osplat_var;
    const char* vars[5];
};

const Personality& personality()
{
    static const Personality* p = [] {
        auto* q = new Personality;
        struct utsname u;
        std::string sysname = "unknown", machine = "unknown";
        if (uname(&u) == 0) {
            sysname = u.sysname;
            machine = u.machine;
        }
        q->os = system_name(sysname);
        q->os_var = "OS=" + q->os;
        q->osplat_var = "OSPLAT=" + machine_name(machine);
        q->vars[0] = "UNIX=true";
        q->vars[1] = q->os_var.c_str();
        q->vars[2] = q->osplat_var.c_str();
        q->vars[3] = "KIVVERSION=" ORVY_VERSION;
        q->vars[4] = nullptr;
        return q;
    }();
    return *p;
}

}  // namespace

const char* const* platform_variables() { return personality().vars; }
const char* platform_os() { return personality().os.c_str(); }

bool platform_is_dir_separator(char c) { return c == '/'; }
char platform_dir_separator() { return '/'; }
bool platform_has_drives() { return false; }
char platform_path_list_separator() { return ':'; }
bool platform_folds_case() { return false; }
