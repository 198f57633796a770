// What the evaluation of the rule files read from outside the process: the rule files
// themselves, the variables they used (from the environment, -s and the platform) as they
// found them, the file times that binding looked up, the directory listings Glob made, the
// registry values and the text Echo printed; and whether it used anything that no record
// can stand for (the date, standard input, a warning or an error). The evaluation cache
// keeps an evaluated graph together with this record and uses the graph again only while
// every recorded item still reads the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/timestamp.h"

struct EvalRecord {
    struct File {
        std::string path;  // as it was opened
        uint64_t hash;     // of the whole text read
        uint64_t size;
    };
    struct Probe {
        std::string path;  // as binding looked it up
        TimeStamp time;    // what it answered; 0 for no file
    };
    struct Glob {
        std::vector<std::string> directories;
        std::vector<std::string> patterns;
        std::vector<std::string> results;
    };
    struct Registry {
        std::vector<std::string> names;  // the key path, as the rule got it
        bool found;
        std::string value;
    };
    struct Variable {
        std::string name;
        std::vector<std::string> value;  // as the reading found it
    };
    std::vector<File> files;
    std::vector<Variable> variables;  // every variable the rules used, once
    std::vector<Probe> probes;
    std::vector<Glob> globs;
    std::vector<Registry> registry;
    std::string output;     // what Echo printed, in order
    bool spoiled = false;   // something was used that the record cannot stand for
    bool date_set = false;  // KIVDATE was assigned by the rules
};

/// The record being made, or nullptr while nothing is recorded (all the hooks below are
/// then a test of this pointer).
extern EvalRecord* eval_record;

/// The evaluation used something the record cannot stand for: keep nothing of it.
inline void record_spoil()
{
    if (eval_record)
        eval_record->spoiled = true;
}

/// 64-bit FNV-1a, continued from `h` (start with kRecordHashStart).
constexpr uint64_t kRecordHashStart = 14695981039346656037ull;
uint64_t record_hash(uint64_t h, const void* data, size_t size);
