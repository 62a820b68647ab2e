// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pack/sha256.h"

namespace {

std::string hex(const sha256_digest& digest) {
    std::string text;
    for (const uint8_t b : digest.bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<sha256_engine> engines_here() {
    std::vector<sha256_engine> engines;
    for (const sha256_engine e : {sha256_engine::portable, sha256_engine::sha_extensions})
        if (cpu_runs(e)) engines.push_back(e);
    return engines;
}

} // namespace

// The FIPS 180-2 examples (one block, two blocks, a million bytes), the
// empty message, and the lengths where the padding's length field just fits
// (55), just spills into a second block (63) and fills a block exactly (64),
// by every engine this CPU runs: the engines agreeing with each other would
// not show a padding both get wrong.
TEST(Sha256, KnownDigestsByEveryEngine) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}};
    for (const sha256_engine engine : engines_here()) {
        SCOPED_TRACE(engine == sha256_engine::portable ? "portable" : "sha extensions");
        for (const auto& [message, digest] : cases)
            EXPECT_EQ(hex(sha256(bytes_of(message), engine)), digest) << message.size() << " bytes";
    }
}

// Every length around the padding's edges (55, 56, 63, 64 bytes and their
// multiples), where the length field spills into a second block: the engines
// agree on varied content, and one changed byte changes the digest.
TEST(Sha256, EnginesAgreeAcrossBlockEdges) {
    std::string message;
    for (size_t i = 0; i < 300; ++i) message += char((i * 131 + 7) ^ (i >> 3));
    const std::vector<sha256_engine> engines = engines_here();
    for (size_t length = 0; length <= message.size(); ++length) {
        const std::string m = message.substr(0, length);
        const sha256_digest first = sha256(bytes_of(m), engines.front());
        for (const sha256_engine e : engines) EXPECT_EQ(hex(sha256(bytes_of(m), e)), hex(first));
        if (length > 0) {
            std::string changed = m;
            changed[length / 2] ^= 1;
            EXPECT_FALSE(sha256(bytes_of(changed)) == first) << length;
        }
    }
}
