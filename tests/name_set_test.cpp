// SPDX-License-Identifier: MIT
// The extractor's sets of names: the one shared structure, the written names
// it keeps folded as the host tells names apart, and the made directories it
// keeps with their identities. Names that once fell on one hash chain (they
// share the low 21 bits of 64-bit FNV-1a) must stay as distinct as any.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extract/disk/made_directories.h"
#include "extract/disk/name_set.h"
#include "extract/disk/written_names.h"
#include "host/host.h"

namespace {

// Names of one length whose 64-bit FNV-1a all end in the bits 0x5A5A5, as
// bench/colliding_names writes them.
const std::vector<std::string> COLLIDING = {"00000007OFL0", "0000001CKSI1", "0000002BB1I0",
                                            "0000003XLRY0"};

uint64_t fnv1a(const std::string& name) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : name) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    return h;
}

TEST(NameSet, TellsApartNamesThatDifferInAnyByteOrLength) {
    for (const std::string& name : COLLIDING) ASSERT_EQ(fnv1a(name) & 0x1FFFFF, 0x5A5A5u) << name;
    std::vector<std::string> names = COLLIDING;
    // Prefixes of one another, a separator, bytes above 0x7F (strcmp orders
    // them as unsigned), and the empty name.
    for (const char* name : {"", "a", "ab", "a\\b", "a/b", "A", "\x80", "\xFF", "\xFF\x01", "b"})
        names.emplace_back(name);
    name_set set{nullptr, 0, sizeof(uint32_t)};
    for (size_t i = 0; i < names.size(); ++i) {
        bool added = false;
        auto* const value = static_cast<uint32_t*>(add_name(&set, names[i].c_str(), &added));
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(added) << names[i];
        EXPECT_EQ(*value, 0u) << "a new name's value starts zeroed: " << names[i];
        *value = uint32_t(i + 1);
    }
    EXPECT_EQ(set.count, names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        bool added = true;
        auto* const value = static_cast<uint32_t*>(add_name(&set, names[i].c_str(), &added));
        EXPECT_FALSE(added) << names[i];
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, i + 1) << names[i];
        EXPECT_EQ(find_name(&set, names[i].c_str()), value) << names[i];
    }
    EXPECT_EQ(set.count, names.size());
    for (const char* absent : {"0000000", "00000007OFL", "00000007OFL00", "a\\", "B", "\x7F"})
        EXPECT_EQ(find_name(&set, absent), nullptr) << absent;
    release_names(&set);
    EXPECT_EQ(set.count, 0u);
    EXPECT_EQ(find_name(&set, "a"), nullptr);
}

// Tens of thousands of names in the orders a tree without balance turns into
// a list: rising, falling, and the two interleaved. Each is found with its
// own value, and the tree is no higher than an AVL tree may be.
TEST(NameSet, KeepsManyNamesInAnyOrderWithinABalancedHeight) {
    constexpr size_t COUNT = 40'000;
    const auto name_at = [](size_t i) {
        char text[32];
        std::snprintf(text, sizeof text, "dir\\%08zu", i);
        return std::string(text);
    };
    const std::vector<std::vector<size_t>> orders = [&] {
        std::vector<size_t> rising, falling, zigzag;
        for (size_t i = 0; i < COUNT; ++i) {
            rising.push_back(i);
            falling.push_back(COUNT - 1 - i);
            zigzag.push_back(i % 2 == 0 ? i / 2 : COUNT - 1 - i / 2);
        }
        return std::vector<std::vector<size_t>>{rising, falling, zigzag};
    }();
    for (const std::vector<size_t>& order : orders) {
        name_set set{nullptr, 0, sizeof(size_t)};
        for (const size_t i : order) {
            bool added = false;
            auto* const value = static_cast<size_t*>(add_name(&set, name_at(i).c_str(), &added));
            ASSERT_NE(value, nullptr);
            ASSERT_TRUE(added) << name_at(i);
            *value = i;
        }
        EXPECT_EQ(set.count, COUNT);
        ASSERT_NE(set.root, nullptr);
        EXPECT_LE(set.root->height, int(1.4405 * std::log2(double(COUNT) + 2)));
        for (size_t i = 0; i < COUNT; ++i) {
            const auto* const value =
                static_cast<const size_t*>(find_name(&set, name_at(i).c_str()));
            ASSERT_NE(value, nullptr) << name_at(i);
            EXPECT_EQ(*value, i);
        }
        EXPECT_EQ(find_name(&set, name_at(COUNT).c_str()), nullptr);
        release_names(&set);
    }
}

// Each name in turn, and whether noting it tells of an earlier one it
// replaces: '/' and '\' are one, and case is one only where the host's
// file system ignores it.
TEST(WrittenNames, NotesTheNamesTheHostMakesOneFile) {
    const bool ignores_case = HOST_SYSTEM == host_system::windows;
    const struct {
        const char* name;
        bool replaces;
    } cases[] = {
        {"00000007OFL0", false},  {"0000001CKSI1", false},  {"00000007OFL0", true},
        {"0000001CKSI1", true},   {"d\\f", false},          {"d/f", true},
        {"d\\f", true},           {"d\\g", false},          {"readme", false},
        {"README", ignores_case}, {"Readme", ignores_case},
    };
    written_names written;
    for (const auto& c : cases) EXPECT_EQ(note_written(&written, c.name), c.replaces) << c.name;
    release_written_names(&written);
    EXPECT_FALSE(note_written(&written, "d\\f")) << "a released set holds nothing";
    release_written_names(&written);
}

TEST(MadeDirectories, KeepsEachPathsLatestIdentity) {
    made_directories made;
    EXPECT_EQ(find_made(&made, "a"), nullptr);
    for (size_t i = 0; i < COLLIDING.size(); ++i)
        ASSERT_TRUE(remember_made(&made, COLLIDING[i].c_str(), file_identity{1, i}));
    ASSERT_TRUE(remember_made(&made, "a", file_identity{2, 7}));
    ASSERT_TRUE(remember_made(&made, "a", file_identity{3, 9})) << "made again, moved";
    for (size_t i = 0; i < COLLIDING.size(); ++i) {
        const file_identity* const found = find_made(&made, COLLIDING[i].c_str());
        ASSERT_NE(found, nullptr) << COLLIDING[i];
        EXPECT_TRUE(same_file(*found, file_identity{1, i})) << COLLIDING[i];
    }
    const file_identity* const a = find_made(&made, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(same_file(*a, file_identity{3, 9}));
    EXPECT_EQ(find_made(&made, "a/b"), nullptr);
    forget_made(&made);
    EXPECT_EQ(find_made(&made, "a"), nullptr);
    EXPECT_EQ(find_made(&made, COLLIDING[0].c_str()), nullptr);
}

} // namespace
