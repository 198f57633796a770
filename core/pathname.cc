// Splitting and joining file names. Nothing is normalised: "." and ".." stay ordinary
// text, repeated separators are kept, letter case is never changed. Only absolute_path
// folds, for names that must compare equal whatever directory they were written from. A
// join writes into a std::string, so no name is too long for it.
#include "core/pathname.h"

#include <cstring>

#include "platform/platform.h"

namespace {

bool is_separator(char c, const PathStyle& style)
{
    return c == '/' || c == style.separator || (style.backslash && c == '\\');
}

// A directory that a root must not be put in front of: it starts at the top of the tree
// or names a drive.
bool is_rooted(const PathPart& dir, const PathStyle& style)
{
    return is_separator(dir.ptr[0], style) || (style.drives && dir.len >= 2 && dir.ptr[1] == ':');
}

void append(std::string* out, const PathPart& p) { out->append(p.ptr, static_cast<size_t>(p.len)); }

}  // namespace

PathStyle path_style()
{
    static const PathStyle style = {platform_dir_separator(), platform_is_dir_separator('\\'),
                                    platform_has_drives()};
    return style;
}

void split_path(const char* name, PathName* f) { split_path(name, f, path_style()); }

void split_path(const char* name, PathName* f, const PathStyle& style)
{
    for (PathPart& p : f->part)
        p = {"", 0};

    // Grist only counts when it is closed: a lone '<' is an ordinary character.
    const char* close = name[0] == '<' ? std::strchr(name, '>') : nullptr;
    if (close != nullptr) {
        f->part[PATH_GRIST] = {name, static_cast<int>(close - name)};
        name = close + 1;
    }

    // Every search below runs backwards from the end and stops at its first hit, so a long
    // directory is passed over once, by strlen, rather than character by character.
    const char* end = name + std::strlen(name);
    const char* sep = end;
    while (sep > name && !is_separator(sep[-1], style))
        --sep;
    if (sep > name) {
        --sep;  // the last separator
        int len = static_cast<int>(sep - name);
        if (len == 0)
            len = 1;  // the directory of /x is /, not the empty name
        else if (style.drives && len == 2 && name[1] == ':')
            len = 3;  // the directory of D:\x is the drive's root D:\, not the drive D:
        f->part[PATH_DIR] = {name, len};
        name = sep + 1;
    }

    if (end > name && end[-1] == ')') {
        if (const void* open = std::memchr(name, '(', static_cast<size_t>(end - name))) {
            const char* o = static_cast<const char*>(open);
            f->part[PATH_MEMBER] = {o + 1, static_cast<int>(end - 1 - (o + 1))};
            end = o;
        }
    }

    const char* dot = end;
    while (dot > name && dot[-1] != '.')
        --dot;
    if (dot > name) {
        --dot;
        f->part[PATH_SUFFIX] = {dot, static_cast<int>(end - dot)};
        end = dot;
    }

    f->part[PATH_BASE] = {name, static_cast<int>(end - name)};
}

void join_path(const PathName* f, std::string* out) { join_path(f, out, path_style()); }

void join_path(const PathName* f, std::string* out, const PathStyle& style)
{
    const PathPart& grist = f->part[PATH_GRIST];
    const PathPart& root = f->part[PATH_ROOT];
    const PathPart& dir = f->part[PATH_DIR];
    const PathPart& base = f->part[PATH_BASE];
    const PathPart& suffix = f->part[PATH_SUFFIX];
    const PathPart& member = f->part[PATH_MEMBER];
    out->clear();

    // Grist may be given with or without its brackets.
    if (grist.len > 0) {
        if (grist.ptr[0] != '<')
            out->push_back('<');
        append(out, grist);
        if (out->back() != '>')
            out->push_back('>');
    }

    // A rooted directory makes the root irrelevant, and a root of "." adds nothing.
    if (root.len > 0 && !(root.len == 1 && root.ptr[0] == '.') &&
        (dir.len == 0 || !is_rooted(dir, style))) {
        append(out, root);
        out->push_back(style.separator);
    }

    if (dir.len > 0) {
        append(out, dir);
        // A drive root or the root directory already ends in its separator. Mend: a drive
        // root is D:\ or D:/ only; taking every three-character directory with a ':' for
        // one joined D:x\y.c as D:xy.c, another file.
        bool ends_in_root = (style.drives && dir.len == 3 && dir.ptr[1] == ':' &&
                             is_separator(dir.ptr[2], style)) ||
                            (dir.len == 1 && is_separator(dir.ptr[0], style));
        if ((base.len > 0 || suffix.len > 0) && !ends_in_root)
            out->push_back(style.separator);
    }

    append(out, base);
    append(out, suffix);

    if (member.len > 0) {
        out->push_back('(');
        append(out, member);
        out->push_back(')');
    }
}

void parent_path(PathName* f)
{
    f->part[PATH_BASE].len = 0;
    f->part[PATH_SUFFIX].len = 0;
    f->part[PATH_MEMBER].len = 0;
}

std::string absolute_path(std::string_view name, std::string_view cwd, const PathStyle& style)
{
    const auto drive_of = [&](std::string_view s) {
        return style.drives && s.size() >= 2 && s[1] == ':' ? s.substr(0, 2) : std::string_view();
    };
    const auto same_drive = [](std::string_view a, std::string_view b) {
        return (a[0] | 0x20) == (b[0] | 0x20);  // drive letters name one drive in either case
    };
    const std::string_view drive = drive_of(name);
    const std::string_view cwd_drive = drive_of(cwd);
    const std::string_view rest = name.substr(drive.size());
    const bool rooted = !rest.empty() && is_separator(rest[0], style);
    const bool unc = rooted && style.drives && rest.size() >= 2 && is_separator(rest[1], style);
    const char sep = style.separator;

    std::string full;
    if (rooted) {
        // Without a drive, a rooted name is on the current directory's drive; a share
        // (\\server\share) carries its own.
        if (drive.empty() && !unc)
            full.append(cwd_drive);
        full.append(name);
    } else if (!drive.empty()) {
        // "D:x" is below the current directory of drive D, which is known only for ours.
        if (!cwd_drive.empty() && same_drive(drive, cwd_drive))
            full.append(cwd).append(1, sep).append(rest);
        else
            full.append(drive).append(1, sep).append(rest);
    } else if (!cwd.empty()) {
        full.append(cwd).append(1, sep).append(name);
    } else {
        full.append(name);
    }

    // The root is kept as it is (its separators made the style's); the components after it
    // are folded.
    std::string_view path = full;
    std::string out(drive_of(path));
    path.remove_prefix(out.size());
    size_t seps = 0;
    while (seps < path.size() && is_separator(path[seps], style))
        seps++;
    const bool absolute = seps > 0;
    out.append(unc && seps >= 2 ? 2 : absolute ? 1 : 0, sep);
    path.remove_prefix(seps);

    // Components are folded into `out` as they come: ".." takes back the last one kept.
    const size_t root = out.size();
    while (!path.empty()) {
        size_t end = 0;
        while (end < path.size() && !is_separator(path[end], style))
            end++;
        std::string_view part = path.substr(0, end);
        path.remove_prefix(end < path.size() ? end + 1 : end);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            size_t last = out.size() > root ? out.rfind(sep) : std::string::npos;
            last = last != std::string::npos && last >= root ? last + 1 : root;
            if (out.size() > root && std::string_view(out).substr(last) != "..") {
                out.resize(last > root ? last - 1 : root);
                continue;
            }
            if (absolute)
                continue;  // ".." at a root stays there
            // a relative name may climb above its start
        }
        if (out.size() > root)
            out += sep;
        out.append(part);
    }
    if (out.empty())
        out.push_back('.');
    return out;
}
