#include "execution/exec.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/interrupt.h"
#include "core/options.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

bool windows() { return std::strcmp(platform_os(), "NT") == 0; }

struct Ended {
    std::vector<int> order;   // closures (as indices) in the order their commands ended
    std::vector<int> status;  // status by index
};

struct Job {
    Ended* ended;
    int index;
};

void record(void* closure, int status)
{
    Job* job = static_cast<Job*>(closure);
    job->ended->order.push_back(job->index);
    job->ended->status[job->index] = status;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// The script file of `slot`, named as exec.cc names it on the slot's first use.
std::string script_of(int slot)
{
    return platform_temp_directory() + platform_dir_separator() + "kiv" +
           std::to_string(platform_process_id()) + "cmd" + std::to_string(slot) +
           platform_script_suffix();
}

class ExecTest : public testing::Test {
  protected:
    void SetUp() override
    {
        saved_jobs_ = run_options.max_jobs;
        run_options.max_jobs = 1;
        dir_ = fs::temp_directory_path() /
               ("orvy-exec-" + std::to_string(platform_process_id()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        while (exec_wait()) {
        }
        run_options.max_jobs = saved_jobs_;
        fs::remove_all(dir_);
    }

    std::string out(const std::string& name) const { return (dir_ / name).string(); }

    // Starts `texts` in order with exec_command and reaps everything; `after_start[k]` is the
    // number of commands that had ended when call k returned.
    Ended run_all(const std::vector<std::string>& texts, List* shell = nullptr,
                  std::vector<int>* after_start = nullptr)
    {
        Ended ended;
        ended.status.assign(texts.size(), -1);
        std::vector<Job> jobs(texts.size());
        buffers_.assign(texts.size(), {});
        for (size_t i = 0; i < texts.size(); ++i) {
            jobs[i] = {&ended, static_cast<int>(i)};
            buffers_[i].assign(texts[i].begin(), texts[i].end());
            buffers_[i].push_back('\0');
            exec_command(buffers_[i].data(), record, &jobs[i], shell);
            if (after_start)
                after_start->push_back(static_cast<int>(ended.order.size()));
        }
        while (exec_wait()) {
        }
        return ended;
    }

    int run(const std::string& text, List* shell = nullptr)
    {
        return run_all({text}, shell).status[0];
    }

    int saved_jobs_ = 1;
    fs::path dir_;
    std::vector<std::vector<char>> buffers_;  // the command texts, as exec modified them
};

TEST_F(ExecTest, ExitCodeLowByteDecidesStatus)
{
    struct Case {
        const char* text;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 1", 1},
        {"exit 3", 1},
        {"exit 256", 0},  // only the low eight bits count
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.text), c.status) << c.text;
    // A shell killed by a signal exits with no code at all: that is a failure too.
    if (!windows()) {
        EXPECT_EQ(run("kill -9 $$"), 1);
    }
    EXPECT_EQ(exec_wait(), 0);  // nothing left running
}

TEST_F(ExecTest, ShortSingleLinesRunDirectOthersThroughTheScript)
{
    // The command itself tells whether the slot's script file exists while it runs.
    const std::string script = script_of(0);
    const std::string probe = windows()
                                  ? "if exist " + script + " (echo script>" + out("how") +
                                        ") else (echo direct>" + out("how") + ")"
                                  : "if test -f " + script + "; then echo script >" + out("how") +
                                        "; else echo direct >" + out("how") + "; fi";
    auto padded = [&](size_t length) { return probe + std::string(length - probe.size(), ' '); };
    struct Case {
        std::string text;
        const char* how;
    } cases[] = {
        {probe, "direct"},
        {probe + "\n  \n", "direct"},        // only blanks after the newline
        {"    \t" + padded(996), "direct"},  // leading blanks do not count
        {padded(997), "script"},
        {probe + "\nexit 0\n", "script"},
    };
    for (const Case& c : cases) {
        fs::remove(out("how"));
        EXPECT_EQ(run(c.text), 0) << c.text.size();
        EXPECT_EQ(read_file(out("how")), c.how) << c.text.size();
        EXPECT_FALSE(fs::exists(script)) << "script file left after reaping";
    }
}

TEST_F(ExecTest, ScriptRunsEveryLine)
{
    std::string text = "echo one>" + out("a") + "\necho two>" + out("b") + "\nexit 1\n";
    EXPECT_EQ(run(text), 1);
    EXPECT_EQ(read_file(out("a")), "one");
    EXPECT_EQ(read_file(out("b")), "two");
}

TEST_F(ExecTest, DoubleBangBecomesSlotNumberInPlace)
{
    std::string text = "echo a!!b!!!>" + out("marks");
    EXPECT_EQ(run(text), 0);
    EXPECT_EQ(read_file(out("marks")), "a00b00!");
    EXPECT_EQ(std::string(buffers_[0].data()), "echo a00b00!>" + out("marks"));
}

TEST_F(ExecTest, FreedSlotIsReusedAndJobLimitHolds)
{
    run_options.max_jobs = 3;
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i)
        texts.push_back("echo s!!x>" + out("slot" + std::to_string(i)));
    std::vector<int> after;
    Ended ended = run_all(texts, nullptr, &after);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read_file(out("slot" + std::to_string(i))), "s0" + std::to_string(i) + "x");
    // exec_command returns only with a slot free: never more than 2 left running.
    for (size_t k = 0; k < after.size(); ++k)
        EXPECT_GE(after[k], static_cast<int>(k) - 1) << k;
    // The fourth command took the slot of the first to end.
    ASSERT_GE(ended.order.size(), 1u);
    int first = ended.order[0];
    EXPECT_EQ(read_file(out("slot3")), "s0" + std::to_string(first) + "x");
    EXPECT_EQ(ended.order.size(), 5u);
}

TEST_F(ExecTest, NeverMoreThan64Children)
{
    run_options.max_jobs = 99;
    std::vector<std::string> texts(70, "exit 0");
    std::vector<int> after;
    Ended ended = run_all(texts, nullptr, &after);
    for (size_t k = 0; k < after.size(); ++k)
        EXPECT_GE(after[k], static_cast<int>(k) - 62) << k;
    EXPECT_EQ(ended.order.size(), 70u);
    for (int s : ended.status)
        EXPECT_EQ(s, 0);
}

// "!" words become the job number (slot + 1) and "%" words the script file, which is
// appended when no word names it; each argument shows at debug level 4.
TEST_F(ExecTest, ShellWordsBangAndPercent)
{
    const std::string script = script_of(0);
    const std::string o = out("args");
    struct Case {
        std::vector<std::string> shell;
        std::string text;
        std::string args;     // what the command wrote
        std::string printed;  // the debug level 4 lines
    };
    std::vector<Case> cases;
    if (windows()) {
        cases = {
            {{"cmd.exe", "/Q/C", "%"},
             "echo ran>" + o + "\n",
             "ran",
             "argv[0] = 'cmd.exe'\nargv[1] = '/Q/C'\nargv[2] = '" + script + "'\n"},
            {{"cmd.exe", "/Q/C", "echo", "!x", ">" + o, "&", "rem"},
             "rem\n",
             "1",
             "argv[0] = 'cmd.exe'\nargv[1] = '/Q/C'\nargv[2] = 'echo'\nargv[3] = '1'\n"
             "argv[4] = '>" +
                 o + "'\nargv[5] = '&'\nargv[6] = 'rem'\n"},
        };
    } else {
        const std::string echo = "echo $0 $1 $# >" + o;
        cases = {
            {{"/bin/sh", "-c", echo, "!"},
             "exit 0\n",
             "1 " + script + " 1",
             "argv[0] = '/bin/sh'\nargv[1] = '-c'\nargv[2] = '" + echo + "'\nargv[3] = '1'\n"},
            {{"/bin/sh", "-c", echo, "%", "!x"},
             "exit 0\n",
             script + " 1 1",
             "argv[0] = '/bin/sh'\nargv[1] = '-c'\nargv[2] = '" + echo + "'\nargv[3] = '" + script +
                 "'\nargv[4] = '1'\n"},
            {{"/bin/sh", "%"},
             "echo $0 >" + o + "\n",
             script,
             "argv[0] = '/bin/sh'\nargv[1] = '" + script + "'\n"},
        };
        // Only the first 32 words count: a "%" past them is dropped and the script appended.
        Case many{{"/bin/sh", "-c", echo, "!"}, "exit 0\n", "", ""};
        for (int i = 4; i < 40; ++i)
            many.shell.push_back(i == 35 ? "%" : "w" + std::to_string(i));
        many.args = "1 w4 29";
        cases.push_back(many);
    }
    for (const Case& c : cases) {
        List* shell = make_list(c.shell);
        fs::remove(o);
        int status = -1;
        std::string printed = captured_stdout_at(4, [&] { status = run(c.text, shell); });
        list_release(shell);
        EXPECT_EQ(status, 0) << c.text;
        EXPECT_EQ(read_file(o), c.args) << c.text;
        if (!c.printed.empty())
            EXPECT_EQ(printed, c.printed);
        else
            EXPECT_EQ(printed.substr(0, 8), "argv[0] ");
    }
}

// A file or link planted under the script's name is never written through.
TEST_F(ExecTest, PlantedScriptNameIsReplacedNotFollowed)
{
    const std::string script = script_of(0);
    std::ofstream(script) << "exit 7\n";  // a stale or planted ordinary file is replaced
    EXPECT_EQ(run("echo ran>" + out("ran") + "\nexit 0\n"), 0);
    EXPECT_EQ(read_file(out("ran")), "ran");

    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "precious\n";
    std::error_code ec;
    fs::create_symlink(victim, script, ec);
    if (ec)
        GTEST_SKIP() << "no symbolic links here: " << ec.message();
    EXPECT_EQ(run("echo again>" + out("ran") + "\nexit 0\n"), 0);
    EXPECT_EQ(read_file(out("ran")), "again");
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_FALSE(fs::exists(fs::symlink_status(script)));
}

TEST_F(ExecTest, RemoveBatchFilesDeletesLeftovers)
{
    run("exit 0\nexit 0\n");  // names slot 0's script
    std::ofstream(script_of(0)) << "left over\n";
    remove_batch_files();
    EXPECT_FALSE(fs::exists(script_of(0)));
}

// Runs one command, interrupts it twice, and exits 3 when it was reported interrupted, the
// line was printed once and the second interrupt was counted rather than fatal.
[[noreturn]] void interrupted_child()
{
    interrupt_install();
    run_options.max_jobs = 2;
    Ended ended;
    ended.status.assign(1, -1);
    Job job{&ended, 0};
    char text[] = "sleep 1";
    exec_command(text, record, &job, nullptr);  // returns at once: a slot is free
    std::string printed = captured_stdout([] {
        std::raise(SIGINT);
        std::raise(SIGINT);
    });
    while (exec_wait()) {
    }
    std::fprintf(stderr, "status %d printed '%s' count %d\n", ended.status[0], printed.c_str(),
                 interrupt_count());
    std::exit(ended.status[0] == 2 && printed == "...interrupted\n" && interrupt_count() == 2 ? 3
                                                                                              : 4);
}

// The interrupt makes the command that ends next report 2 and prints one line, however
// often it comes. Run in a child process of its own: the interrupt count is never reset.
TEST_F(ExecTest, InterruptReportsRunningCommand)
{
    if (windows())
        GTEST_SKIP() << "a console Ctrl-C cannot be sent to this process alone";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(interrupted_child(), testing::ExitedWithCode(3), "status 2");
}

}  // namespace
