#include "core/hash.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/options.h"
#include "tests/support/support.h"

namespace {

struct Rec {
    const char* key;
    int64_t value;
};

// Frees the table at debug level 9 and returns the statistics line it printed.
std::string free_with_statistics(HashTable* t)
{
    unsigned char saved = run_options.debug[9];
    run_options.debug[9] = 1;
    std::string out = captured_stdout([&] { table_free(t); });
    run_options.debug[9] = saved;
    return out;
}

// "name table: used+allocated+buckets": the part of the line that shows the sizes.
std::string sizes(const std::string& line) { return line.substr(0, line.find(" (")); }

Rec* enter(HashTable* t, const char* key, int64_t value, int* found = nullptr)
{
    Rec r{key, value};
    Rec* p = &r;
    int f = table_find(t, &p, 1);
    if (found)
        *found = f;
    return p;
}

TEST(HashTest, HashFunction)
{
    EXPECT_EQ(table_hash("a"), 2106328100u);
    EXPECT_EQ(table_hash("ab"), 492141390u);
    EXPECT_EQ(table_hash(""), 0u);
    // Characters count as unsigned bytes.
    EXPECT_EQ(table_hash("\xff"), 255u * 2147059363u + 255u);
    // Every length around the four-character steps, high bytes included, gives the value of
    // the definition: the first byte seeds h, then h = h * 2147059363 + c for each byte.
    std::string key;
    for (int length = 0; length <= 13; ++length) {
        const unsigned char* k = reinterpret_cast<const unsigned char*>(key.c_str());
        uint32_t want = *k;
        for (; *k; ++k)
            want = want * 2147059363u + *k;
        EXPECT_EQ(table_hash(key.c_str()), want) << "length " << length;
        key += static_cast<char>(length % 2 ? 0xe9 : 'a' + length);
    }
}

TEST(HashTest, FindEnterAndRedirect)
{
    HashTable* t = table_new(sizeof(Rec), "t");
    int found = -1;
    char key[] = "alpha";
    Rec* a = enter(t, key, 1, &found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(a->key, key);  // the caller's record was copied, key pointer included
    EXPECT_EQ(a->value, 1);

    // An equal key in another buffer finds the stored record and copies nothing.
    std::string other = "alpha";
    Rec* again = enter(t, other.c_str(), 2, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(again, a);
    EXPECT_EQ(a->value, 1);

    Rec probe{"beta", 0};
    Rec* p = &probe;
    EXPECT_EQ(table_find(t, &p, 0), 0);
    EXPECT_EQ(p, &probe);

    Rec* empty = enter(t, "", 3, &found);
    EXPECT_EQ(found, 0);
    Rec e{"", 0};
    Rec* q = &e;
    EXPECT_EQ(table_find(t, &q, 0), 1);
    EXPECT_EQ(q, empty);
    table_free(t);
}

TEST(HashTest, LookupWithoutEnterOnNewTable)
{
    HashTable* t = table_new(sizeof(Rec), "fresh");
    Rec r{"x", 0};
    Rec* p = &r;
    EXPECT_EQ(table_find(t, &p, 0), 0);
    EXPECT_EQ(p, &r);
    // Nothing was allocated: no records, no buckets.
    EXPECT_EQ(sizes(free_with_statistics(t)), "fresh table: 0+0+0");
}

TEST(HashTest, GrowthKeepsRecordsInPlace)
{
    HashTable* t = table_new(sizeof(Rec), "grow");
    std::vector<std::string> keys;
    for (int i = 0; i < 120; i++)
        keys.push_back("key" + std::to_string(i));

    std::vector<Rec*> stored;
    for (int i = 0; i < 11; i++)
        stored.push_back(enter(t, keys[i].c_str(), i));

    // Eleven records fill the first block; the next enter lookup grows the table even
    // though its key is already there.
    int found = 0;
    EXPECT_EQ(enter(t, keys[3].c_str(), 99, &found), stored[3]);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(stored[3]->value, 3);
    for (int i = 11; i < 120; i++)
        stored.push_back(enter(t, keys[i].c_str(), i));

    for (int i = 0; i < 120; i++) {
        Rec r{keys[i].c_str(), -1};
        Rec* p = &r;
        ASSERT_EQ(table_find(t, &p, 0), 1) << keys[i];
        EXPECT_EQ(p, stored[i]) << keys[i];
        EXPECT_EQ(p->value, i);
    }
    // 120 records take a fourth block: 11 + 22 + 66 = 99 are not enough.
    std::string line = free_with_statistics(t);
    EXPECT_NE(sizes(line).find("+297+891"), std::string::npos) << line;
}

TEST(HashTest, GrowthSteps)
{
    // allocated and bucket counts after n distinct enters.
    struct Step {
        int entries;
        int allocated;
        int buckets;
    } steps[] = {{1, 11, 33},  {11, 11, 33},  {12, 33, 99},
                 {33, 33, 99}, {34, 99, 297}, {100, 297, 891}};
    for (const Step& s : steps) {
        HashTable* t = table_new(sizeof(Rec), "t");
        std::vector<std::string> keys;
        for (int i = 0; i < s.entries; i++)
            keys.push_back("k" + std::to_string(i));
        for (const std::string& k : keys)
            enter(t, k.c_str(), 0);
        std::string line = free_with_statistics(t);
        std::string expect = "+" + std::to_string(s.allocated) + "+" + std::to_string(s.buckets);
        EXPECT_NE(sizes(line).find(expect), std::string::npos) << s.entries << ": " << line;
    }
}

TEST(HashTest, CompactTableDoublesWithOneBucketPerRecord)
{
    // allocated and bucket counts after n distinct enters: 11, then doubling. Records of 16
    // bytes take 24 with their header, buckets 4 bytes.
    struct Step {
        int entries;
        const char* sizes;
    } steps[] = {{1, "+11+11 "},  {11, "+11+11 "},    {12, "+22+22 "},
                 {23, "+44+44 "}, {100, "+176+176 "}, {1000, "+1408+1408 (33K+5K)"}};
    for (const Step& s : steps) {
        HashTable* t = table_new(sizeof(Rec), "c", TableGrowth::compact);
        std::vector<std::string> keys;
        for (int i = 0; i < s.entries; i++)
            keys.push_back("k" + std::to_string(i));
        std::vector<Rec*> stored;
        for (int i = 0; i < s.entries; i++)
            stored.push_back(enter(t, keys[i].c_str(), i));
        // Every growth re-links all records: each is still found, where it was entered.
        for (int i = 0; i < s.entries; i++) {
            Rec r{keys[i].c_str(), -1};
            Rec* p = &r;
            ASSERT_EQ(table_find(t, &p, 0), 1) << keys[i];
            EXPECT_EQ(p, stored[i]);
            EXPECT_EQ(p->value, i);
        }
        std::string line = free_with_statistics(t);
        EXPECT_NE(line.find(s.sizes), std::string::npos) << s.entries << ": " << line;
    }
}

TEST(HashTest, FullTableGrowsOnLookupThatFinds)
{
    HashTable* t = table_new(sizeof(Rec), "t");
    std::vector<std::string> keys;
    for (int i = 0; i < 11; i++)
        keys.push_back("k" + std::to_string(i));
    for (const std::string& k : keys)
        enter(t, k.c_str(), 0);
    int found = 0;
    enter(t, "k0", 0, &found);
    EXPECT_EQ(found, 1);
    std::string line = free_with_statistics(t);
    EXPECT_NE(sizes(line).find("+33+99"), std::string::npos) << line;
}

TEST(HashTest, StatisticsLine)
{
    HashTable* t = table_new(sizeof(Rec), "tiny");
    enter(t, "a", 0);
    // 11 records of 32 bytes and 33 bucket pointers: both under one kilobyte.
    EXPECT_EQ(free_with_statistics(t),
              "tiny table: 1+11+33 (0K+0K) items+table+hash, 1.000000 density\n");

    // 297 records of 32 bytes (9504) and 891 pointers (7128).
    HashTable* big = table_new(sizeof(Rec), "big");
    std::vector<std::string> keys;
    for (int i = 0; i < 100; i++)
        keys.push_back("name" + std::to_string(i));
    for (const std::string& k : keys)
        enter(big, k.c_str(), 0);
    std::string line = free_with_statistics(big);
    EXPECT_NE(line.find("+297+891 (9K+6K) items+table+hash, "), std::string::npos) << line;

    table_free(nullptr);  // ignored
}

}  // namespace
