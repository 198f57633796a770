// Reading directories and archives ahead; see readahead.h.
//
// The list file, text: the line "orvy scan list 1", the current directory of the run that
// wrote it, then a line per scan in the order that run made them, "d" for a directory or
// "a" for an archive followed by the name as binding gave it.
#include "analysis/readahead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/filebytes.h"
#include "core/interrupt.h"
#include "core/wholefile.h"
#include "platform/platform.h"

namespace {

constexpr char kMagic[] = "orvy scan list 1";
// Enough threads to keep the file system busy; more only contend for its locks.
constexpr unsigned kMaxThreads = 4;

struct Scan {
    ScanKind kind;
    std::string name;
    bool operator==(const Scan& o) const { return kind == o.kind && name == o.name; }
};

enum ItemState { kPending, kReading, kRead, kTaken };

struct Item {
    Scan scan;
    ItemState state = kPending;  // guarded by Pool::mutex
    bool dropped = false;        // guarded by Pool::mutex: never to be taken
    Listing listing;             // filled by the thread that set kReading
};

struct Pool {
    std::mutex mutex;
    std::condition_variable changed;                   // an item was read
    std::vector<Item> items;                           // never resized once the threads run
    std::unordered_map<std::string, size_t> index[2];  // by kind; fixed once the threads run
    size_t next = 0;                                   // no item before it is pending
    bool stopping = false;
    ScanReader reader = nullptr;
};

// Shared with the threads, so that stopping never waits for one: a read can block (a
// library replaced by a FIFO, a hung network file system), and the last one to let go of
// the pool frees it.
std::shared_ptr<Pool> pool;

// What this run needed, in order, once each, and what the list it started from held.
std::vector<Scan> noted;
std::unordered_set<std::string> noted_names[2];
std::vector<Scan> listed;
std::string keep_list, keep_cwd;  // readahead_keep_in

void work(std::shared_ptr<Pool> p)
{
    platform_helper_thread_start();
    std::unique_lock<std::mutex> lock(p->mutex);
    for (;;) {
        while (p->next < p->items.size() && p->items[p->next].state != kPending)
            ++p->next;
        if (p->stopping || p->next == p->items.size())
            break;
        Item& item = p->items[p->next++];
        item.state = kReading;
        lock.unlock();
        p->reader(item.scan.kind, item.scan.name.c_str(), &item.listing);
        lock.lock();
        item.state = kRead;
        p->changed.notify_all();
    }
}

// The scans the list file names, or none when it is not one this program wrote for `cwd`.
std::vector<Scan> read_list(const std::string& path, const std::string& cwd)
{
    std::vector<Scan> scans;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return scans;
    // Nothing in it can change what a listing holds; still, a file someone else could
    // have written does not decide what this run reads.
    FileBytes bytes;
    if (platform_file_is_private(f))
        bytes.load(f);
    std::fclose(f);
    const std::string_view text = bytes.view();

    size_t at = 0;
    auto line = [&](std::string_view* out) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            return false;
        *out = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string_view l;
    if (!line(&l) || l != kMagic || !line(&l) || l != cwd)
        return scans;
    while (line(&l)) {
        if (l.size() < 2 || (l[0] != 'd' && l[0] != 'a')) {
            scans.clear();  // damaged: read nothing ahead rather than a guess
            break;
        }
        scans.push_back(
            {l[0] == 'd' ? ScanKind::directory : ScanKind::archive, std::string(l.substr(1))});
    }
    return scans;
}

}  // namespace

bool readahead_start(const std::string& list, const std::string& cwd, ScanReader reader)
{
    readahead_stop();
    listed = read_list(list, cwd);
    if (listed.empty())
        return false;
    // A thread is worth its start only when there is more than a little to read.
    if (listed.size() < 4)
        return true;
    unsigned threads = std::thread::hardware_concurrency();
    threads = std::clamp(threads > 1 ? threads - 1 : 1, 1u, kMaxThreads);

    auto p = std::make_shared<Pool>();
    p->reader = reader;
    p->items.reserve(listed.size());
    for (const Scan& s : listed) {
        auto [it, added] = p->index[static_cast<int>(s.kind)].try_emplace(s.name, p->items.size());
        if (added)
            p->items.push_back(Item{s, kPending, false, Listing{}});
    }
    for (unsigned i = 0; i < threads; ++i) {
        try {
            std::thread(work, p).detach();
        } catch (const std::system_error&) {
            break;  // the main thread reads what no thread does
        }
    }
    pool = std::move(p);
    return true;
}

bool readahead_take(ScanKind kind, const char* name, Listing* listing)
{
    if (!pool)
        return false;
    const auto& index = pool->index[static_cast<int>(kind)];
    auto at = index.find(name);
    if (at == index.end())
        return false;
    Item& item = pool->items[at->second];
    std::unique_lock<std::mutex> lock(pool->mutex);
    if (item.dropped)
        return false;
    switch (item.state) {
    case kTaken:
        return false;
    case kPending:
        item.state = kTaken;
        lock.unlock();
        pool->reader(kind, name, listing);
        return true;
    case kReading:
    case kRead:
        // A request to end the run must still end it while a thread's read blocks.
        while (item.state == kReading) {
            pool->changed.wait_for(lock, std::chrono::milliseconds(100));
            if (interrupt_count() > 0) {
                lock.unlock();
                interrupt_poll();
                lock.lock();
            }
        }
        *listing = std::move(item.listing);
        item.listing = Listing{};
        item.state = kTaken;
        return true;
    }
    return false;
}

void readahead_drop(ScanKind kind, const char* name)
{
    if (!pool)
        return;
    const auto& index = pool->index[static_cast<int>(kind)];
    auto at = index.find(name);
    if (at == index.end())
        return;
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->items[at->second].dropped = true;
}

void readahead_note(ScanKind kind, const char* name)
{
    if (noted_names[static_cast<int>(kind)].insert(name).second)
        noted.push_back({kind, name});
}

void readahead_stop()
{
    if (!pool)
        return;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->stopping = true;
    }
    pool.reset();
}

void readahead_keep_in(const std::string& list, const std::string& cwd)
{
    keep_list = list;
    keep_cwd = cwd;
}

void readahead_finish(bool keep)
{
    readahead_stop();
    const std::string& list = keep_list;
    const std::string& cwd = keep_cwd;
    if (!keep || list.empty() || noted == listed || cwd.find('\n') != std::string::npos)
        return;
    std::string text = std::string(kMagic) + "\n" + cwd + "\n";
    for (const Scan& s : noted) {
        if (s.name.empty() || s.name.find('\n') != std::string::npos)
            continue;  // not a line of the file; read when asked for, as without a list
        text += s.kind == ScanKind::directory ? 'd' : 'a';
        text += s.name;
        text += '\n';
    }
    if (write_whole_file(list, text))
        listed = noted;
}

void readahead_reset()
{
    readahead_stop();
    noted.clear();
    for (auto& names : noted_names)
        names.clear();
    listed.clear();
    keep_list.clear();
    keep_cwd.clear();
}
