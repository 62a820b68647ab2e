// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// CRC-32 with the IEEE polynomial (reflected 0xEDB88320, initial and final
// value 0xFFFFFFFF): the one zip, gzip and PNG use.
uint32_t crc32_ieee(std::span<const uint8_t> bytes);

// The same CRC over data that arrives in pieces: start from 0 and pass each
// piece with the value the last call returned. crc32_update(0, all) equals
// crc32_update(crc32_update(0, first), rest) for any split.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size);

// The ways of computing it, which give the same values by different
// instructions. The fastest one this CPU runs serves crc32_ieee and
// crc32_update from the program's start; each stays callable by name so that
// tests and benchmarks can hold it against the others.
enum class crc32_variant {
    table, // slice-by-8 table lookups: any CPU
    clmul, // folding by carry-less multiplication: x86-64 with PCLMULQDQ
    // The same folding four blocks to a register: x86-64 with VPCLMULQDQ and
    // AVX-512 (F, BW, VL).
    vpclmul512,
};
constexpr crc32_variant CRC32_VARIANTS[] = {crc32_variant::table, crc32_variant::clmul,
                                            crc32_variant::vpclmul512};

// False when this build or this CPU lacks `variant`.
bool crc32_variant_runs(crc32_variant variant);
crc32_variant current_crc32_variant();
// crc32_update by `variant`, which must run here.
uint32_t crc32_update_with(crc32_variant variant, uint32_t crc, const uint8_t* data, size_t size);
