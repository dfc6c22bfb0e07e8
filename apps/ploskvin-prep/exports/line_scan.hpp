// A line of a file of one byte per character (UTF-8, Windows-1250) looked at sixteen or eight
// bytes at a time: where it ends, how many delimiters it holds (and, when asked, where they
// stand) and whether a double quote stands in it, in one pass, for the rows that hold no
// quoted cell (most of them).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <span>

namespace ploskvin::prep::exports {

struct LineScan {
    std::size_t end = 0;         // the offset of its CR or LF, or the size of the bytes
    std::size_t delimiters = 0;  // the bytes equal to the delimiter before `end`
    bool quote = false;          // a double quote stands before `end`
};

namespace line_scan_detail {
inline constexpr std::uint64_t ones = 0x0101010101010101u;
inline constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
// 0x80 in every byte of `v` that is zero, and only there (no carry runs between bytes).
inline std::uint64_t zero_bytes(std::uint64_t v) { return ~(((v & lows) + lows) | v | lows); }
// How many bits a 16-bit mask holds, in a few plain operations (std::popcount is a library
// call where the machine is not told it counts bits itself).
inline std::size_t bits16(unsigned mask) {
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return static_cast<std::size_t>((mask + (mask >> 8)) & 0x1Fu);
}
// How many bytes hold 0x80 in a mask of zero_bytes.
inline std::size_t marked(std::uint64_t mask) { return static_cast<std::size_t>(((mask >> 7) * ones) >> 56); }

// The bytes of a word before the byte whose flag is the first in `flags` (zero_bytes
// flags): a mask of them, and how many they are; the word loaded with memcpy, so its first
// byte is the lowest on a little-endian machine and the highest on a big-endian one.
inline std::uint64_t before_first(std::uint64_t flags, std::size_t& count) {
    if constexpr (std::endian::native == std::endian::little) {
        count = static_cast<std::size_t>(std::countr_zero(flags)) / 8;
        return (std::uint64_t{1} << (8 * count)) - 1;
    } else {
        count = static_cast<std::size_t>(std::countl_zero(flags)) / 8;
        return count == 0 ? 0 : ~(~std::uint64_t{0} >> (8 * count));
    }
}
}  // namespace line_scan_detail

// The line of `bytes` from `at`, sixteen or eight bytes at a time, the last few byte by byte; with
// `keep_ends`, also where its first `room` delimiters stand (offsets from `at`, in `ends`).
template <bool keep_ends>
inline LineScan scan_line_keeping(std::string_view bytes, std::size_t at, char delimiter, std::size_t* ends,
                                  std::size_t room) {
    using namespace line_scan_detail;
    LineScan scan;
    const char* const p = bytes.data();
    const std::size_t n = bytes.size();
    const std::uint64_t quotes = ones * static_cast<unsigned char>('"');
    const std::uint64_t delimiters = ones * static_cast<unsigned char>(delimiter);
    std::size_t k = at;
#if defined(__SSE2__)
    // Sixteen bytes at a time where the machine compares them at once (every x86-64 does):
    // a bit for each byte equal to the one looked for, the first byte's the lowest.
    const __m128i return16 = _mm_set1_epi8('\r');
    const __m128i feed16 = _mm_set1_epi8('\n');
    const __m128i quote16 = _mm_set1_epi8('"');
    const __m128i delimiter16 = _mm_set1_epi8(delimiter);
    const auto bits = [](__m128i a, __m128i b) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))); };
    for (; k + 16 <= n; k += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const unsigned line_end = bits(sixteen, return16) | bits(sixteen, feed16);
        // The bytes before the line end.
        const unsigned keep = line_end != 0 ? (1u << std::countr_zero(line_end)) - 1 : 0xFFFFu;
        scan.quote = scan.quote || (bits(sixteen, quote16) & keep) != 0;
        const unsigned found = bits(sixteen, delimiter16) & keep;
        if constexpr (keep_ends) {
            unsigned flags = found;
            for (std::size_t kept = scan.delimiters; flags != 0 && kept < room; ++kept) {
                ends[kept] = k - at + static_cast<std::size_t>(std::countr_zero(flags));
                flags &= flags - 1;
            }
        }
        scan.delimiters += bits16(found);
        if (line_end != 0) {
            scan.end = k + static_cast<std::size_t>(std::countr_zero(line_end));
            return scan;
        }
    }
#endif
    for (; k + 8 <= n; k += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, p + k, 8);
        const std::uint64_t ends_of_line = zero_bytes(eight ^ (ones * '\r')) | zero_bytes(eight ^ (ones * '\n'));
        std::uint64_t keep = ~std::uint64_t{0};
        std::size_t first = 0;
        if (ends_of_line != 0) keep = before_first(ends_of_line, first);
        scan.quote = scan.quote || (zero_bytes(eight ^ quotes) & keep) != 0;
        const std::uint64_t found = zero_bytes(eight ^ delimiters) & keep;
        if constexpr (keep_ends) {
            // Each flag in turn, in the order of the bytes.
            std::uint64_t flags = found;
            for (std::size_t kept = scan.delimiters; flags != 0 && kept < room; ++kept) {
                if constexpr (std::endian::native == std::endian::little) {
                    ends[kept] = k - at + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
                    flags &= flags - 1;
                } else {
                    const std::size_t byte = static_cast<std::size_t>(std::countl_zero(flags)) / 8;
                    ends[kept] = k - at + byte;
                    flags &= ~(std::uint64_t{0x80} << (8 * (7 - byte)));
                }
            }
        }
        scan.delimiters += marked(found);
        if (ends_of_line != 0) {
            scan.end = k + first;
            return scan;
        }
    }
    for (; k < n && p[k] != '\r' && p[k] != '\n'; ++k) {
        scan.quote = scan.quote || p[k] == '"';
        if (p[k] != delimiter) continue;
        if constexpr (keep_ends) {
            if (scan.delimiters < room) ends[scan.delimiters] = k - at;
        }
        ++scan.delimiters;
    }
    scan.end = k;
    return scan;
}

// The line of `bytes` from `at`: where it ends, its delimiters, whether a quote stands in it.
inline LineScan scan_line(std::string_view bytes, std::size_t at, char delimiter) {
    return scan_line_keeping<false>(bytes, at, delimiter, nullptr, 0);
}

// The same, and where its first delimiters stand, as offsets from `at`, in `ends` (as many
// as it holds): a row's cells found in the pass that finds its end.
inline LineScan scan_line(std::string_view bytes, std::size_t at, char delimiter, std::span<std::size_t> ends) {
    return scan_line_keeping<true>(bytes, at, delimiter, ends.data(), ends.size());
}

// The line ends of bytes[from, to) (LF, CR LF and a lone CR, each one), sixteen bytes at a
// time where the machine compares them at once; a CR at the range's end is followed by the
// byte after it, if any. Without quotes, the rows that stand there.
inline std::size_t line_ends_between(std::string_view bytes, std::size_t from, std::size_t to) {
    const char* const p = bytes.data();
    std::size_t count = 0;
    std::size_t k = from;
#if defined(__SSE2__)
    // Each byte's lane counts its line ends, 255 rounds at most before they are summed.
    const __m128i feed16 = _mm_set1_epi8('\n');
    const __m128i return16 = _mm_set1_epi8('\r');
    while (k + 16 <= to && k + 17 <= bytes.size()) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && k + 16 <= to && k + 17 <= bytes.size(); ++round, k += 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
            const __m128i returns = _mm_cmpeq_epi8(sixteen, return16);
            // A flag is -1: LF and CR each count one, and a CR before an LF takes its one back.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(sixteen, feed16));
            lanes = _mm_sub_epi8(lanes, returns);
            lanes = _mm_add_epi8(lanes, _mm_and_si128(returns, _mm_cmpeq_epi8(next, feed16)));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; k < to; ++k) {
        if (p[k] == '\n' || (p[k] == '\r' && (k + 1 == bytes.size() || p[k + 1] != '\n'))) ++count;
    }
    return count;
}

}  // namespace ploskvin::prep::exports
