// The jobserver client: which jobserver MAKEFLAGS names, and the tokens taken from it.
#include "execution/jobserver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

bool active = false;
// The bytes read, given back as they came: make may tell its tokens apart.
std::string tokens;

void release_all() { jobserver_release(0); }

}  // namespace

std::string jobserver_auth(const char* makeflags)
{
    static const char* const kPrefixes[] = {"--jobserver-auth=", "--jobserver-fds="};
    std::string auth;
    const char* p = makeflags ? makeflags : "";
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        const char* end = p;
        while (*end && *end != ' ' && *end != '\t')
            ++end;
        std::string word(p, end);
        // What follows is the command line's variable definitions, whose values are not
        // make's options.
        if (word == "--")
            break;
        for (const char* prefix : kPrefixes)
            if (word.compare(0, std::strlen(prefix), prefix) == 0)
                auth = word.substr(std::strlen(prefix));
        p = end;
    }
    return auth;
}

void jobserver_start()
{
    std::string auth = jobserver_auth(std::getenv("MAKEFLAGS"));
    if (auth.empty())
        return;
    std::string error;
    if (!platform_jobserver_connect(auth.c_str(), &error)) {
        if (!error.empty())
            std::printf("warning: jobserver unavailable (%s), using -j1\n", error.c_str());
        return;
    }
    active = true;
    // exit_now ends the run through exit() too, so no path out keeps make's tokens.
    std::atexit(release_all);
}

bool jobserver_active() { return active; }

int jobserver_tokens() { return static_cast<int>(tokens.size()); }

bool jobserver_acquire()
{
    char token;
    if (!active || !platform_jobserver_take(&token))
        return false;
    tokens += token;
    return true;
}

void jobserver_release(int keep)
{
    while (static_cast<int>(tokens.size()) > keep && !tokens.empty()) {
        platform_jobserver_give(tokens.back());
        tokens.pop_back();
    }
}
