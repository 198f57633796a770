// String values from the Windows registry, for W32_GETREG.
#include "platform/platform.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

HKEY root_key(RegistryRoot root)
{
    switch (root) {
    case REGISTRY_LOCAL_MACHINE:
        return HKEY_LOCAL_MACHINE;
    case REGISTRY_CURRENT_USER:
        return HKEY_CURRENT_USER;
    case REGISTRY_CLASSES_ROOT:
        return HKEY_CLASSES_ROOT;
    }
    return HKEY_LOCAL_MACHINE;
}

}  // namespace

bool platform_registry_read(RegistryRoot root, const char* const* subkeys, int subkey_count,
                            const char* value_name, std::string* value)
{
    // Every key opened on the way down is closed again; the predefined root never is.
    std::vector<HKEY> opened;
    HKEY key = root_key(root);
    bool ok = true;
    for (int i = 0; i < subkey_count && ok; ++i) {
        HKEY next;
        if (RegOpenKeyExA(key, subkeys[i], 0, KEY_READ, &next) != ERROR_SUCCESS) {
            ok = false;
        } else {
            opened.push_back(next);
            key = next;
        }
    }
    DWORD type = 0, size = 0;
    if (ok && (RegQueryValueExA(key, value_name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
               (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0))
        ok = false;
    if (ok) {
        // A stored string need not end in NUL; the spare bytes keep the copy below in bounds.
        std::vector<char> buffer(static_cast<size_t>(size) + 5, '\0');
        DWORD got = size;
        if (RegQueryValueExA(key, value_name, nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer.data()), &got) != ERROR_SUCCESS) {
            ok = false;
        } else {
            const size_t limit = got < size ? got : size;
            const void* nul = std::memchr(buffer.data(), '\0', limit);
            const size_t length = nul ? static_cast<const char*>(nul) - buffer.data() : limit;
            value->assign(buffer.data(), length);
        }
    }
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
        RegCloseKey(*it);
    return ok;
}
