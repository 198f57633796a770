// The Windows personality: NT=true, OS=NT, both '\' and '/' separate directories with
// '\' written, drive letters, ';' between PATH elements, and names that differ only in
// letter case naming the same file.
#include "platform/platform.h"

#include "core/version.h"

const char* const* platform_variables()
{
    static const char* const vars[] = {"NT=true", "OS=NT", "OSPLAT=X86", "KIVVERSION=" ORVY_VERSION,
                                       nullptr};
    return vars;
}

const char* platform_os() { return "NT"; }

bool platform_is_dir_separator(char c) { return c == '\\' || c == '/'; }
char platform_dir_separator() { return '\\'; }
bool platform_has_drives() { return true; }
char platform_path_list_separator() { return ';'; }
bool platform_folds_case() { return true; }
