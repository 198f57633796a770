// The read-ahead pool and the list it keeps between runs, with a reader that makes up its
// listings: what is taken is what the reader gave for that very name, whichever thread
// read it, and the list decides only what is read early.
#include "analysis/readahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

std::atomic<int> reads{0};

// A listing of one entry: the name it was read for, kind first.
void fake_reader(ScanKind kind, const char* name, Listing* listing)
{
    ++reads;
    std::string entry = std::string(kind == ScanKind::directory ? "d:" : "a:") + name;
    listing->names.append(entry.c_str(), entry.size() + 1);
    listing->times.push_back(1);
}

std::string first_name(const Listing& l) { return l.names.c_str(); }

class ReadAheadTest : public ScratchDirTest {
  protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        readahead_reset();
        reads = 0;
        list_ = path("scan");
    }
    void TearDown() override
    {
        readahead_reset();
        ScratchDirTest::TearDown();
    }

    // A run that needed `dirs` (and the archive "lib.a"), keeping the list.
    void run_needing(const std::vector<std::string>& dirs)
    {
        readahead_reset();
        for (const std::string& d : dirs)
            readahead_note(ScanKind::directory, d.c_str());
        readahead_note(ScanKind::archive, "lib.a");
        readahead_note(ScanKind::directory, dirs.front().c_str());  // once is enough
        readahead_keep_in(list_, "/tree");
        readahead_finish(true);
    }

    std::string list_;
};

TEST_F(ReadAheadTest, ListedScansAreTakenOnceAndOthersAreLeftToTheCaller)
{
    const std::vector<std::string> dirs = {"a", "b", "c", "d", "e", "f"};
    run_needing(dirs);
    ASSERT_TRUE(std::filesystem::exists(list_));

    readahead_reset();
    ASSERT_TRUE(readahead_start(list_, "/tree", fake_reader));
    Listing l;
    EXPECT_FALSE(readahead_take(ScanKind::directory, "elsewhere", &l));
    EXPECT_FALSE(readahead_take(ScanKind::directory, "lib.a", &l));  // listed as an archive
    for (const std::string& d : dirs) {
        Listing got;
        ASSERT_TRUE(readahead_take(ScanKind::directory, d.c_str(), &got)) << d;
        EXPECT_EQ(first_name(got), "d:" + d);
        EXPECT_EQ(got.times, std::vector<TimeStamp>{1});
    }
    Listing archive;
    ASSERT_TRUE(readahead_take(ScanKind::archive, "lib.a", &archive));
    EXPECT_EQ(first_name(archive), "a:lib.a");
    // Taken: a second question goes to the file system, as without a list.
    EXPECT_FALSE(readahead_take(ScanKind::directory, "a", &l));
    EXPECT_EQ(reads, 7);
    readahead_stop();
}

TEST_F(ReadAheadTest, NothingIsTakenOnceStopped)
{
    run_needing({"a", "b", "c", "d", "e"});
    readahead_reset();
    ASSERT_TRUE(readahead_start(list_, "/tree", fake_reader));
    readahead_stop();
    Listing l;
    EXPECT_FALSE(readahead_take(ScanKind::directory, "c", &l));
}

// The run removed a file (a library whose last build never finished): what was read of
// it ahead is never taken, however far its read had got.
TEST_F(ReadAheadTest, DroppedScanIsNeverTaken)
{
    run_needing({"a", "b", "c", "d", "e"});
    readahead_reset();
    ASSERT_TRUE(readahead_start(list_, "/tree", fake_reader));
    readahead_drop(ScanKind::archive, "lib.a");
    Listing l;
    EXPECT_FALSE(readahead_take(ScanKind::archive, "lib.a", &l));
    // Read by a thread before the drop: still not taken. The threads read every scan.
    while (reads < 6)
        std::this_thread::yield();
    readahead_drop(ScanKind::directory, "c");
    EXPECT_FALSE(readahead_take(ScanKind::directory, "c", &l));
    EXPECT_TRUE(readahead_take(ScanKind::directory, "d", &l));
    readahead_stop();
}

TEST_F(ReadAheadTest, ListIsRewrittenOnlyWhenTheScansDiffer)
{
    run_needing({"a", "b", "c", "d"});
    const std::string first = [&] {
        std::ifstream in(list_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    // The same scans again: the file is left alone (removed here, so a write would show).
    readahead_reset();
    ASSERT_TRUE(readahead_start(list_, "/tree", fake_reader));
    std::filesystem::remove(list_);
    for (const char* d : {"a", "b", "c", "d"})
        readahead_note(ScanKind::directory, d);
    readahead_note(ScanKind::archive, "lib.a");
    readahead_keep_in(list_, "/tree");
    readahead_finish(true);
    EXPECT_FALSE(std::filesystem::exists(list_));

    // Other scans, but a run that must not write (-n): still nothing.
    std::ofstream(list_, std::ios::binary) << first;
    readahead_reset();
    readahead_start(list_, "/tree", fake_reader);
    readahead_note(ScanKind::directory, "z");
    readahead_keep_in(list_, "/tree");
    readahead_finish(false);
    std::ifstream in(list_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), first);
}

TEST_F(ReadAheadTest, ListOfAnotherDirectoryOrDamagedStartsNothing)
{
    run_needing({"a", "b", "c", "d"});
    readahead_reset();
    EXPECT_FALSE(readahead_start(list_, "/other", fake_reader));
    EXPECT_FALSE(readahead_start(path("none"), "/tree", fake_reader));
    std::ofstream(list_, std::ios::app) << "xbroken\n";
    EXPECT_FALSE(readahead_start(list_, "/tree", fake_reader));
    Listing l;
    EXPECT_FALSE(readahead_take(ScanKind::directory, "a", &l));
    EXPECT_EQ(reads, 0);
}

TEST_F(ReadAheadTest, ListOthersCanWriteIsNotRead)
{
    run_needing({"a", "b", "c", "d"});
    readahead_reset();
    std::filesystem::permissions(list_, std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    std::FILE* f = std::fopen(list_.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const bool shared = !platform_file_is_private(f);
    std::fclose(f);
    if (!shared)
        GTEST_SKIP() << "permission bits do not share files here";
    EXPECT_FALSE(readahead_start(list_, "/tree", fake_reader));
}

}  // namespace
