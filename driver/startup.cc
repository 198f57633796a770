// orvy's entry: every step is a call into another module; what this file decides is their
// order, which the rule files can observe (later imports override earlier ones).
#include "driver/startup.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "analysis/binding.h"
#include "analysis/dot.h"
#include "analysis/make.h"
#include "analysis/readahead.h"
#include "core/interrupt.h"
#include "core/list.h"
#include "core/options.h"
#include "core/strpool.h"
#include "core/target.h"
#include "core/variable.h"
#include "core/version.h"
#include "driver/option_parser.h"
#include "execution/compdb.h"
#include "execution/jobserver.h"
#include "language/builtins.h"
#include "language/evalcache.h"
#include "language/parse.h"
#include "language/scanner.h"
#include "platform/platform.h"

namespace {

const char* const kUsage[] = {
    "\nusage: orvy [ options ] targets...\n\n",
    "-a      Build all targets, even if they are current.\n",
    "-c      Configure automatically to compile for this host.\n",
    "-dx     Display (a)actions (c)causes (d)dependencies\n",
    "        (m)make tree (x)commands (g)graph\n",
    "        (f)fate changes (0-11) debug levels.\n",
    "-fx     Read x instead of Kivbase.\n",
    "-g      Build from newest sources first.\n",
    "-jx     Run up to x shell commands concurrently.\n",
    "-n      Don't actually execute the updating actions.\n",
    "-ox     Write the updating actions to file x.\n",
    "-p      Partial build.  Ignore header dependencies\n",
    "-q      Quit quickly as soon as a target fails.\n",
    "-sx=y   Set variable x=y, overriding environment.\n",
    "-tx     Rebuild x, even if it is up-to-date.\n",
    "-v      Print the version of kiv and exit.\n",
};

struct LongOptionRow {
    const char* name;   // "--name"
    const char* usage;  // its line of the usage, after the name
};

// Indexed by LongOption, in the order the usage lists them.
const LongOptionRow kLongOptions[LONG_OPTION_COUNT] = {
    {"--compdb", "Write compile_commands.json for the targets; build nothing.\n"},
    {"--explain", "Say why each target is rebuilt, one line per target.\n"},
    {"--graph", "Print the targets' dependency graph (Graphviz DOT); build nothing.\n"},
    {"--help", "Print this usage and exit.\n"},
    {"--version", "Print the version, as -v does, and exit.\n"},
};

void print_usage()
{
    for (const char* line : kUsage)
        std::fputs(line, stdout);
    for (const LongOptionRow& row : kLongOptions)
        std::printf("%-11s %s", row.name, row.usage);
    std::fputs("\n\n", stdout);
}

void print_banner()
{
    std::string os = std::string("OS=") + platform_os();
    std::printf("Orvy %s. %s. ", ORVY_VERSION, os.c_str());
    std::printf("Copyright the orvy developers. All rights reserved.\n");
    std::printf("Thanks to everyone who reported a bug or sent a fix.\n");
    std::printf("Thanks to the testers who ran orvy on every platform it builds for.\n");
}

// The 1..15 levels that the -d letters name; '0' is accepted and names none.
int letter_level(char c)
{
    switch (c) {
    case 'c':
        return 15;
    case 'd':
        return 14;
    case 'f':
        return 11;
    case 'g':
        return 10;
    case 'm':
        return 3;
    case 'x':
        return 13;
    default:
        return -1;
    }
}

void set_one(const char* name, long value, int mode)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    variable_set(name, list_add(nullptr, text, 0), mode);
}

// KIVDATE: ctime's text without its newline, kept as one element (blanks and all).
void set_build_date()
{
    std::time_t now = std::time(nullptr);
    const char* text = std::ctime(&now);
    if (!text)
        return;  // a clock beyond what ctime can show: no date rather than a crash
    std::string date = text;
    if (date.size() == 25)
        date.pop_back();
    variable_set("KIVDATE", list_add(nullptr, date.c_str(), 0), ASSIGN_REPLACE);
}

void import_one(const char* entry)
{
    const char* array[] = {entry, nullptr};
    import_environment(array);
}

void set_job_variables()
{
    int jobs = run_options.max_jobs;
    set_one("KIV_NUM_JOBS", jobs, ASSIGN_REPLACE);
    // Only a real choice of parallelism sets KIV_MULTI_JOBS, so one from the environment or
    // -s survives a single-job run.
    if (jobs > 1)
        set_one("KIV_MULTI_JOBS", jobs, ASSIGN_REPLACE);
    List* slots = nullptr;
    for (int i = 0; i < jobs; i++) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", i);
        slots = list_add(slots, text, 0);
    }
    variable_set("KIV_JOB_LIST", slots, ASSIGN_REPLACE);
}

}  // namespace

void set_debug_levels(const char* const* values, int count)
{
    if (count <= 0)
        return;
    // Any -d replaces the default progress output and what -n switched on.
    run_options.debug[1] = run_options.debug[12] = run_options.debug[13] = 0;
    for (int i = 0; i < count; i++) {
        const char* value = values[i];
        int v = option_number(value);
        if (static_cast<unsigned>(v) > 15) {
            std::printf("Invalid debug level '%s'.\n", value);
            continue;
        }
        if (value[0] == '+') {
            run_options.debug[v] = 1;
        } else if (v != 0) {
            for (int level = 1; level <= v; level++)
                run_options.debug[level] = 1;
        } else {
            for (const char* p = value; *p; p++) {
                if (*p == 'a') {
                    run_options.debug[1] = run_options.debug[12] = 1;
                } else if (*p == 'e') {
                    // Not a level of its own: the explanation of --explain.
                    run_options.explain = 1;
                } else if (*p == '0') {
                    // accepted, names no level
                } else if (int level = letter_level(*p); level > 0) {
                    run_options.debug[level] = 1;
                } else {
                    std::printf("Invalid debug flag '%c'.\n", *p);
                }
            }
        }
    }
    if (run_options.debug[2])
        run_options.debug[13] = 1;
}

int job_count(const char* text)
{
    if (!*text)
        return 0;
    for (const char* p = text; *p; p++)
        if (*p < '0' || *p > '9')
            return 0;
    int jobs = option_number(text);
    return jobs > 99 ? 99 : jobs;
}

std::string elapsed_text(long long seconds)
{
    if (seconds <= 10)
        return "";
    std::string text = "...finished in ";
    char part[48];
    long long hours = seconds / 3600, minutes = seconds % 3600 / 60, rest = seconds % 60;
    if (hours > 0) {
        std::snprintf(part, sizeof part, "%lld hr ", hours);
        text += part;
    }
    if (minutes > 0) {
        std::snprintf(part, sizeof part, "%lld min ", minutes);
        text += part;
    }
    if (rest > 0) {
        std::snprintf(part, sizeof part, "%lld sec ", rest);
        text += part;
    }
    return text + "\n";
}

const char* const* long_option_names()
{
    static const char* names[LONG_OPTION_COUNT + 1];
    for (int i = 0; i < LONG_OPTION_COUNT; i++)
        names[i] = kLongOptions[i].name;
    return names;
}

int orvy_main(int argc, char** argv)
{
    std::time_t start = std::time(nullptr);
    // From here to the exit every request to end the run is counted, never fatal: a
    // signal must not cut the writing of the header cache or leave commands' half-made
    // targets behind.
    interrupt_install();

    // The words after the program's path, without the long options.
    bool given[LONG_OPTION_COUNT] = {};
    std::vector<const char*> rest;
    take_long_options(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv, kOptionLetters,
                      long_option_names(), given, &rest);
    if (given[LONG_HELP]) {
        print_usage();
        return 0;
    }
    if (given[LONG_VERSION]) {
        print_banner();
        return 0;
    }
    if (given[LONG_EXPLAIN])
        run_options.explain = 1;
    // The exports read the graph and run nothing.
    bool export_only = given[LONG_COMPDB] || given[LONG_GRAPH];
    // The picture is read by another program (orvy --graph | dot -Tsvg): whatever the run
    // itself prints (Echo, "don't know how to make", warnings) goes to standard error so
    // that standard output holds the DOT text alone.
    std::FILE* graph_out = stdout;
    if (given[LONG_GRAPH]) {
        if (std::FILE* data = platform_divert_stdout())
            graph_out = data;
    }

    static Option options[OPTION_MAX];
    int args = static_cast<int>(rest.size());
    const char* const* words = rest.data();
    int consumed = parse_options(args, words, kOptionLetters, options);
    if (consumed < 0) {
        print_usage();
        return 1;
    }

    if (option_value(options, 'v', 0)) {
        print_banner();
        return 0;
    }

    // Before any file is opened: a descriptor make passed must not be mistaken for one of
    // ours. An explicit -j wins, and a run that starts no command takes no token.
    if (!option_value(options, 'j', 0) && !option_value(options, 'n', 0) &&
        !option_value(options, 'o', 0) && !export_only)
        jobserver_start();

    if (option_value(options, 'n', 0)) {
        run_options.dry_run++;
        run_options.debug[1] = run_options.debug[12] = run_options.debug[13] = 1;
    }
    if (option_value(options, 'q', 0))
        run_options.quit_on_failure = 1;
    int anyhow = option_value(options, 'a', 0) ? 1 : 0;
    if (option_value(options, 'p', 0))
        run_options.header_scanning = 0;
    // A job count that is no number used to run one job without a word, which hid typos
    // such as -jj8 in build scripts: refuse it before anything is read or run.
    if (const char* jobs = option_value(options, 'j', 0)) {
        run_options.max_jobs = job_count(jobs);
        if (run_options.max_jobs == 0) {
            std::printf("Invalid job count '%s'.\n", jobs);
            print_usage();
            return 1;
        }
    }
    if (option_value(options, 'g', 0))
        run_options.newest_first = 1;

    const char* levels[OPTION_MAX];
    int level_count = 0;
    while (const char* value = option_value(options, 'd', level_count))
        levels[level_count++] = value;
    set_debug_levels(levels, level_count);

    set_build_date();
    import_environment(platform_variables());
    import_environment(platform_environment());
    for (int n = 0; const char* value = option_value(options, 's', n); n++)
        import_one(value);
    if (option_value(options, 'c', 0))
        import_one("KIV_AUTODETECT=1");

    define_builtin_rules();

    set_job_variables();

    std::vector<const char*> rule_files;
    if (!option_value(options, 'f', 0))
        rule_files.push_back("+");
    for (int n = 0; const char* file = option_value(options, 'f', n); n++)
        rule_files.push_back(file);
    if (!evalcache_restore(rule_files.data(), static_cast<int>(rule_files.size()))) {
        for (const char* file : rule_files)
            parse_file(file);
        // Like the build log, the cache is not written by a run that changes nothing.
        evalcache_save(!option_value(options, 'n', 0) && !option_value(options, 'o', 0) &&
                       !export_only);
    }
    readahead_keep_in(evalcache_scan_list(), evalcache_cwd());
    // A rule file that could not be read (the Kivfile above all) leaves the build
    // undescribed: the run has failed, whatever it then finds to do.
    bool parse_failed = syntax_errors() > 0 || unreadable_files() > 0;

    for (int n = 0; const char* target = option_value(options, 't', n); n++)
        touch_target(target);

    static const char* const kDefaultTargets[] = {"all"};
    int target_count = args - consumed;
    const char* const* targets = words + consumed;
    if (target_count == 0) {
        target_count = 1;
        targets = kDefaultTargets;
    }

    if (export_only) {
        analyse_graph(target_count, targets);
        bool written = true;
        if (given[LONG_COMPDB])
            written = compdb_write(target_count, targets);
        if (given[LONG_GRAPH]) {
            dot_print(graph_out, target_count, targets);
            std::fflush(graph_out);
        }
        return parse_failed || !written ? 1 : 0;
    }

    if (const char* out = option_value(options, 'o', 0)) {
        run_options.command_file = std::fopen(out, "w");
        if (!run_options.command_file) {
            std::printf("Failed to write to '%s'\n", out);
            exit_now(1);
        }
        run_options.dry_run++;
    }

    int build_status = analyse_targets(target_count, targets, anyhow);

    variables_done();
    rules_targets_done();
    bindings_done();
    endstrings();
    if (run_options.command_file) {
        std::fclose(run_options.command_file);
        run_options.command_file = nullptr;
    }

    std::fputs(
        elapsed_text(static_cast<long long>(std::difftime(std::time(nullptr), start))).c_str(),
        stdout);

    return parse_failed || build_status != 0 || interrupt_count() != 0 ? 1 : 0;
}
