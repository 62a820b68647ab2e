// SPDX-License-Identifier: MIT
// Every way of computing the CRC-32 held against the bit-by-bit reference:
// every short length at every alignment, a few long ones, and data that comes
// in pieces. Each case runs under each variant this host runs, the table
// lookups that serve any CPU included.

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/crc32.h"
#include "tests/support/bytes.h"
#include "tests/support/reference_crc32.h"

static const char* crc32_variant_text(crc32_variant variant) {
    switch (variant) {
    case crc32_variant::table:
        return "table";
    case crc32_variant::clmul:
        return "clmul";
    case crc32_variant::vpclmul512:
        return "vpclmul512";
    }
    return "unknown";
}

// How GoogleTest shows a parameter, in the test list too: by name, not bytes.
static void PrintTo(crc32_variant variant, std::ostream* out) {
    *out << crc32_variant_text(variant);
}

namespace {

bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

uint32_t reference(const uint8_t* data, size_t size) {
    return reference_crc32(std::string_view(reinterpret_cast<const char*>(data), size));
}

class Crc32 : public testing::TestWithParam<crc32_variant> {
  protected:
    void SetUp() override {
        if (!crc32_variant_runs(GetParam())) GTEST_SKIP() << "this host does not run it";
    }
    uint32_t crc(uint32_t start, const uint8_t* data, size_t size) const {
        return crc32_update_with(GetParam(), start, data, size);
    }
};

// Each buffer holds exactly the bytes checked, from an offset of the
// allocation's 16-byte alignment, so that under AddressSanitizer a load that
// strays past either end is reported. The lengths reach past three rounds of
// the widest loop (256 bytes), so every count of leftover registers, blocks
// and bytes after one comes up.
TEST_P(Crc32, MatchesTheReferenceAtEveryShortLengthAndAlignment) {
    const bytes content = random_bytes(800, 1);
    for (size_t alignment = 0; alignment < 16; ++alignment) {
        for (size_t length = 0; length <= content.size(); ++length) {
            bytes buffer(alignment + length, 0xA5);
            std::copy_n(content.begin(), length, buffer.begin() + alignment);
            const uint8_t* data = buffer.data() + alignment;
            ASSERT_EQ(crc(0, data, length), reference(data, length))
                << "length " << length << ", alignment " << alignment;
        }
    }
}

TEST_P(Crc32, MatchesTheReferenceOnLongInputs) {
    const struct {
        size_t length;
        size_t alignment;
    } cases[] = {{4096, 0}, {65535, 3}, {65536, 0}, {(1u << 20) + 13, 7}, {(3u << 20) + 64, 15}};
    for (const auto& c : cases) {
        const bytes buffer = random_bytes(c.alignment + c.length, static_cast<uint32_t>(c.length));
        const uint8_t* data = buffer.data() + c.alignment;
        EXPECT_EQ(crc(0, data, c.length), reference(data, c.length))
            << "length " << c.length << ", alignment " << c.alignment;
    }
    // All zeros and all ones, where a dropped or doubled block cannot hide
    // behind random bytes differing.
    for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
        const bytes buffer(100000, fill);
        EXPECT_EQ(crc(0, buffer.data(), buffer.size()), reference(buffer.data(), buffer.size()))
            << "fill " << int{fill};
    }
}

// A piece's CRC goes into the next piece's computation as its first four
// bytes' partner, whatever the piece's length: the shapes cross the lengths
// where the work changes hands (a block, four blocks, sixteen).
TEST_P(Crc32, ContinuesAcrossPieces) {
    const std::vector<std::vector<size_t>> splits = {
        {1, 1000},   {3, 64, 64, 500},     {63, 65, 16, 17, 300}, {64, 64, 64, 64, 64},
        {200, 0, 7}, {15, 1, 250, 250, 4}, {256, 257, 511, 4},    {1000}};
    const bytes content = random_bytes(1500, 2);
    for (const std::vector<size_t>& pieces : splits) {
        uint32_t running = 0;
        size_t at = 0;
        std::string shape;
        for (const size_t n : pieces) {
            running = crc(running, content.data() + at, n);
            at += n;
            shape += std::to_string(n) + " ";
        }
        EXPECT_EQ(running, reference(content.data(), at)) << "pieces " << shape;
    }
}

// The value every description of this CRC gives for the nine digits, so that
// the reference itself is pinned too.
TEST_P(Crc32, GivesTheCheckValue) {
    const std::string digits = "123456789";
    EXPECT_EQ(crc(0, reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xCBF43926u);
    EXPECT_EQ(reference_crc32(digits), 0xCBF43926u);
}

std::string variant_name(const testing::TestParamInfo<crc32_variant>& info) {
    return crc32_variant_text(info.param);
}

INSTANTIATE_TEST_SUITE_P(Variants, Crc32, testing::ValuesIn(CRC32_VARIANTS), variant_name);

// What the packer and the extractor call: the fastest variant this host runs,
// giving the same values.
TEST(Crc32Choice, UsesTheFastestVariantThisHostRuns) {
    crc32_variant expected = crc32_variant::table;
    for (const crc32_variant variant : {crc32_variant::vpclmul512, crc32_variant::clmul}) {
        if (!crc32_variant_runs(variant)) continue;
        expected = variant;
        break;
    }
    EXPECT_EQ(current_crc32_variant(), expected);
    const bytes content = random_bytes(5000, 3);
    EXPECT_EQ(crc32_ieee(content), reference(content.data(), content.size()));
    EXPECT_EQ(crc32_update(crc32_update(0, content.data(), 100), content.data() + 100, 4900),
              reference(content.data(), content.size()));
}

} // namespace
