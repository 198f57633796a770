#include "execution/jobserver.h"

#include <gtest/gtest.h>

namespace {

TEST(Jobserver, AuthIsTheLastOptionBeforeTheDefinitions)
{
    struct Case {
        const char* makeflags;
        const char* auth;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"k", ""},
        {" -j4", ""},
        {" -j4 --jobserver-auth=3,4", "3,4"},
        {"k -j4 --jobserver-auth=fifo:/tmp/GMfifo12", "fifo:/tmp/GMfifo12"},
        // make 4.1 and before
        {" -j --jobserver-fds=5,6", "5,6"},
        // a make started by another make's command: the last word is its own
        {" -j4 --jobserver-auth=3,4 --jobserver-auth=7,8", "7,8"},
        {"\t--jobserver-auth=3,4\t-k", "3,4"},
        // command-line variables follow "--"; their values are not options
        {" -j2 -- X=--jobserver-auth=9,9", ""},
        {" -j2 --jobserver-auth=3,4 -- X=--jobserver-auth=9,9", "3,4"},
        {"--jobserver-authx=3,4", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jobserver_auth(c.makeflags), c.auth) << (c.makeflags ? c.makeflags : "null");
}

}  // namespace
