// The platform services as the rest of the program sees them, run on the real file system.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "core/filebytes.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> variables()
{
    std::vector<std::string> out;
    for (const char* const* v = platform_variables(); *v; ++v)
        out.push_back(*v);
    return out;
}

TEST(PlatformPersonality, VariablesAndPathRulesAgree)
{
    std::vector<std::string> vars = variables();
    ASSERT_EQ(vars.size(), 4u);
    EXPECT_EQ(vars[1], std::string("OS=") + platform_os());
    EXPECT_EQ(vars[3], "KIVVERSION=2.5x");
    EXPECT_EQ(vars[2].rfind("OSPLAT=", 0), 0u);
    EXPECT_GT(vars[2].size(), std::strlen("OSPLAT="));
    EXPECT_TRUE(platform_is_dir_separator('/'));
    EXPECT_FALSE(platform_is_dir_separator(':'));
    if (std::string(platform_os()) == "NT") {
        EXPECT_EQ(vars[0], "NT=true");
        EXPECT_EQ(vars[2], "OSPLAT=X86");
        EXPECT_TRUE(platform_is_dir_separator('\\'));
        EXPECT_EQ(platform_dir_separator(), '\\');
        EXPECT_TRUE(platform_has_drives());
        EXPECT_EQ(platform_path_list_separator(), ';');
        EXPECT_TRUE(platform_folds_case());
    } else {
        EXPECT_EQ(vars[0], "UNIX=true");
        EXPECT_FALSE(platform_is_dir_separator('\\'));
        EXPECT_EQ(platform_dir_separator(), '/');
        EXPECT_FALSE(platform_has_drives());
        EXPECT_EQ(platform_path_list_separator(), ':');
        EXPECT_FALSE(platform_folds_case());
    }
    // The names are upper-cased family names, never uname's raw spelling.
    for (const std::string& v : vars)
        for (char c : v.substr(0, v.find('=')))
            EXPECT_FALSE(c >= 'a' && c <= 'z') << v;
}

TEST(PlatformEnvironment, HoldsNameValueStrings)
{
    const char* const* env = platform_environment();
    ASSERT_NE(env, nullptr);
    bool found_path = false;
    for (; *env; ++env) {
        EXPECT_NE(std::strchr(*env, '='), nullptr) << *env;
        if (std::strncmp(*env, "PATH=", 5) == 0 || std::strncmp(*env, "Path=", 5) == 0)
            found_path = true;
    }
    EXPECT_TRUE(found_path);
}

// A fresh directory for one test, removed again afterwards.
class PlatformFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("orvy-platform-") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Writes a file and gives it the last-write time `seconds` + `nanos` since 1970.
    void make_file(const std::string& name, int64_t seconds, int64_t nanos = 0)
    {
        std::ofstream(dir_ / name) << name;
        set_time(dir_ / name, seconds, nanos);
    }
    // The Windows build's C++ library sets whole seconds only, so there the FILETIME is
    // set through the API; its steps are 100 ns, so `nanos` should be a multiple of 100.
    static void set_time(const fs::path& path, int64_t seconds, int64_t nanos)
    {
#ifdef _WIN32
        HANDLE h =
            CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const uint64_t ticks =
            static_cast<uint64_t>(seconds * 10000000 + nanos / 100) + 116444736000000000ULL;
        FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
        CloseHandle(h);
#else
        auto since = std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
        auto sys = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(sys));
#endif
    }
    fs::path dir_;
};

void collect(void* closure, const char* name, TimeStamp time)
{
    (*static_cast<std::map<std::string, TimeStamp>*>(closure))[name] = time;
}

constexpr TimeStamp at(int64_t seconds, int64_t nanos = 0)
{
    return timestamp_from_seconds(seconds) + nanos;
}

TEST_F(PlatformFiles, ScanReportsEveryEntryWithItsTime)
{
    make_file("a.c", 1000000000);
    // Two writes within one second must stay apart: the finest step both systems keep.
    make_file("b.h", 1700000000, 123456700);
    make_file("b2.h", 1700000000, 123456800);
    // After 2038, so a 32-bit time would show up as a wrong answer.
    make_file("late", 4102444800LL, 500000000);
    fs::create_directory(dir_ / "sub");
    std::map<std::string, TimeStamp> seen;
    ASSERT_TRUE(platform_scan_directory(dir_.string().c_str(), collect, &seen));
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen["a.c"], at(1000000000));
    EXPECT_EQ(seen["b.h"], at(1700000000, 123456700));
    EXPECT_EQ(seen["b2.h"], at(1700000000, 123456800));
    EXPECT_EQ(seen["late"], at(4102444800LL, 500000000));
    EXPECT_GT(seen["sub"], 0);
    EXPECT_EQ(seen.count("."), 1u);
    EXPECT_EQ(seen.count(".."), 1u);

    TimeStamp time = 0;
    EXPECT_EQ(platform_stat_time((dir_ / "b.h").string().c_str(), &time), 0);
    EXPECT_EQ(time, at(1700000000, 123456700));
    EXPECT_EQ(platform_stat_time((dir_ / "late").string().c_str(), &time), 0);
    EXPECT_EQ(time, at(4102444800LL, 500000000));
    EXPECT_EQ(platform_stat_time((dir_ / "sub").string().c_str(), &time), 0);
}

TEST_F(PlatformFiles, MissingPathsFail)
{
    std::map<std::string, TimeStamp> seen;
    EXPECT_FALSE(platform_scan_directory((dir_ / "none").string().c_str(), collect, &seen));
    EXPECT_TRUE(seen.empty());
    TimeStamp time = 42;
    EXPECT_EQ(platform_stat_time((dir_ / "none").string().c_str(), &time), -1);
    EXPECT_EQ(time, 42);
}

TEST_F(PlatformFiles, DanglingLinkIsListedWithoutTime)
{
    std::error_code ec;
    fs::create_symlink(dir_ / "gone", dir_ / "dangling", ec);
    if (ec)
        GTEST_SKIP() << "no symbolic links here";
    std::map<std::string, TimeStamp> seen;
    ASSERT_TRUE(platform_scan_directory(dir_.string().c_str(), collect, &seen));
    ASSERT_EQ(seen.count("dangling"), 1u);
    EXPECT_EQ(seen["dangling"], 0);
}

// Bytes that a text-mode read would not keep as they are: NUL, CR LF, a lone CR, Ctrl-Z.
std::string binary_bytes(size_t size)
{
    static constexpr char kPattern[] = "a\r\n\0\x1a\rz";
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = kPattern[i % (sizeof kPattern - 1)];
    return bytes;
}

std::FILE* open_binary(const fs::path& path) { return std::fopen(path.string().c_str(), "rb"); }

TEST_F(PlatformFiles, MapsTheWholeFileWhateverItsStreamHasRead)
{
    const std::string bytes = binary_bytes(100000);
    std::ofstream(dir_ / "m.bin", std::ios::binary) << bytes;
    std::FILE* f = open_binary(dir_ / "m.bin");
    ASSERT_TRUE(f);
    char first[10];
    ASSERT_EQ(std::fread(first, 1, sizeof first, f), sizeof first);
    FileMapping mapping;
    ASSERT_TRUE(platform_map_file(f, &mapping));
    std::fclose(f);
    // The mapping outlives the stream; what is appended meanwhile is not part of it.
    std::ofstream(dir_ / "m.bin", std::ios::binary | std::ios::app) << "appended";
    EXPECT_EQ(std::string_view(mapping.data, mapping.size), bytes);
    platform_unmap_file(&mapping);
    EXPECT_EQ(mapping.data, nullptr);
    EXPECT_EQ(mapping.size, 0u);
    platform_unmap_file(&mapping);

    std::ofstream(dir_ / "empty", std::ios::binary).flush();
    f = open_binary(dir_ / "empty");
    ASSERT_TRUE(f);
    EXPECT_FALSE(platform_map_file(f, &mapping));
    EXPECT_EQ(mapping.data, nullptr);
    std::fclose(f);
}

TEST_F(PlatformFiles, FileBytesAreMappedOrReadWhole)
{
    const std::string bytes = binary_bytes(70000);
    std::ofstream(dir_ / "b.bin", std::ios::binary) << bytes;
    std::ofstream(dir_ / "empty", std::ios::binary).flush();
    FileBytes held;
    std::FILE* f = open_binary(dir_ / "b.bin");
    ASSERT_TRUE(f);
    EXPECT_TRUE(held.load(f));
    std::fclose(f);
    EXPECT_TRUE(held.mapped());
    EXPECT_EQ(held.view(), bytes);
    // Loading again gives up what was held; an empty file is read, as nothing.
    f = open_binary(dir_ / "empty");
    ASSERT_TRUE(f);
    EXPECT_TRUE(held.load(f));
    std::fclose(f);
    EXPECT_FALSE(held.mapped());
    EXPECT_TRUE(held.view().empty());

#ifndef _WIN32
    // A pipe has no size to go by: it is read in blocks until its end, around whose
    // boundaries these sizes lie.
    for (size_t size : {1u, 65535u, 65536u, 65537u, 300000u}) {
        const std::string piped = binary_bytes(size);
        std::ofstream(dir_ / "p.bin", std::ios::binary | std::ios::trunc) << piped;
        std::FILE* p = popen(("cat '" + (dir_ / "p.bin").string() + "'").c_str(), "r");
        ASSERT_TRUE(p);
        EXPECT_TRUE(held.load(p));
        pclose(p);
        EXPECT_FALSE(held.mapped());
        EXPECT_EQ(held.view(), piped) << size;
    }
#endif
    held.release();
    EXPECT_TRUE(held.view().empty());
}

TEST(PlatformRegistry, MissingKeyOrValueIsNotFound)
{
    const char* keys[] = {"Software", "OrvyNoSuchKey-7f3a"};
    std::string value = "untouched";
    EXPECT_FALSE(platform_registry_read(REGISTRY_CURRENT_USER, keys, 2, "Name", &value));
    EXPECT_EQ(value, "untouched");
}

#ifdef _WIN32
// Values written here with the raw API, then read back the way W32_GETREG does.
TEST(PlatformRegistry, ReadsStringValuesOnly)
{
    HKEY outer, inner;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvyPlatformTest", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &outer, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegCreateKeyExA(outer, "Inner", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &inner, nullptr),
        ERROR_SUCCESS);
    auto set = [&](const char* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExA(inner, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    };
    const DWORD number = 7;
    set("Plain", REG_SZ, "value", 6);
    set("Unterminated", REG_SZ, "abcdef", 6);  // no NUL stored: the text runs to the end
    set("Embedded", REG_SZ, "ab\0cd", 6);
    set("Expand", REG_EXPAND_SZ, "%TEMP%\\x", 10);
    set("Number", REG_DWORD, &number, sizeof number);
    set("Empty", REG_SZ, "", 0);
    set("", REG_SZ, "default", 8);

    struct Case {
        const char* value;
        bool found;
        const char* text;
    };
    const Case cases[] = {
        {"Plain", true, "value"}, {"Unterminated", true, "abcdef"},
        {"Embedded", true, "ab"}, {"Expand", true, "%TEMP%\\x"},
        {"Number", false, ""},    {"Empty", false, ""},
        {"Missing", false, ""},   {"", true, "default"},
    };
    const char* keys[] = {"Software", "OrvyPlatformTest", "Inner"};
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(platform_registry_read(REGISTRY_CURRENT_USER, keys, 3, c.value, &text), c.found)
            << c.value;
        EXPECT_EQ(text, c.text) << c.value;
    }
    const char* missing[] = {"Software", "OrvyPlatformTest", "NoSuchKey"};
    std::string text;
    EXPECT_FALSE(platform_registry_read(REGISTRY_CURRENT_USER, missing, 3, "Plain", &text));

    RegCloseKey(inner);
    RegDeleteKeyA(outer, "Inner");
    RegCloseKey(outer);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvyPlatformTest");
}
#endif

}  // namespace

namespace {

LockHandle first_holder = 0;
int seen_holder = -1;

void keep_waiting() {}

// Told that the lock is taken: notes who holds it and lets it go, so the wait ends.
void release_first(int holder)
{
    seen_holder = holder;
    platform_unlock(first_holder);
}

}  // namespace

// A lock is held per open file, so two opens in one process stand for two runs.
TEST_F(PlatformFiles, LockWaitsForTheHolderAndNamesIt)
{
    std::string path = (dir_ / "log.lock").string();
    std::string error;
    uint64_t generation = 0;
    ASSERT_TRUE(platform_lock(path.c_str(), release_first, keep_waiting, &first_holder, &generation,
                              &error))
        << error;
    EXPECT_EQ(generation, 1u);
    std::ifstream in(path);
    int written = 0;
    uint64_t counted = 0;
    in >> written >> counted;
    EXPECT_EQ(written, platform_process_id());
    EXPECT_EQ(counted, 1u);

    seen_holder = -1;
    LockHandle second = 0;
    ASSERT_TRUE(
        platform_lock(path.c_str(), release_first, keep_waiting, &second, &generation, &error))
        << error;
    EXPECT_EQ(seen_holder, platform_process_id());
    EXPECT_EQ(generation, 2u);

    // Released and taken again without a wait: the callback stays untold.
    platform_unlock(second);
    seen_holder = -1;
    ASSERT_TRUE(
        platform_lock(path.c_str(), release_first, keep_waiting, &second, &generation, &error))
        << error;
    EXPECT_EQ(seen_holder, -1);
    EXPECT_EQ(generation, 3u);
    platform_unlock(second);

    // A file of a program that wrote the id alone counts from there.
    std::ofstream(path, std::ios::trunc) << "123\n";
    ASSERT_TRUE(
        platform_lock(path.c_str(), release_first, keep_waiting, &second, &generation, &error))
        << error;
    EXPECT_EQ(generation, 1u);
    platform_unlock(second);

    EXPECT_FALSE(platform_lock((dir_ / "no/such/dir/x.lock").string().c_str(), release_first,
                               keep_waiting, &second, &generation, &error));
    EXPECT_FALSE(error.empty());
}

// A text cut short or of an older program counts as no generation: the run that reads it
// then takes any later count as another run's.
TEST(PlatformLock, GenerationOfTheLockText)
{
    const struct {
        const char* text;
        uint64_t generation;
    } cases[] = {
        {"123 7\n", 7}, {"123 7\r\n", 7}, {"123\n", 0},   {"123 7", 0},
        {"", 0},        {" 7\n", 0},      {"123 x\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lock_generation(c.text, std::strlen(c.text)), c.generation) << c.text;
}
