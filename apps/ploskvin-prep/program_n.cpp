#include "ploskvin-prep/program_n.hpp"

#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "grid/points.hpp"
#include "interp/interp.hpp"
#include "ploskvin-prep/check_grid.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "textio/format.hpp"

namespace ploskvin::prep {

std::string sha256_hex(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 0x0F];
    }
    return text;
}

GridInUse load_grid_in_use(const std::filesystem::path& path) {
    const std::string bytes = read_whole_file(path);
    CheckedGrid checked = check_grid_store(bytes);
    // A grid that check-grid flags loads without a word in the program and gives wrong heights.
    if (!checked.as_meant) {
        std::string report;
        for (std::size_t at = 0; at < checked.report.size();) {
            const std::size_t end = checked.report.find('\n', at);
            report += "  " + checked.report.substr(at, end - at) + "\n";
            at = end == std::string::npos ? checked.report.size() : end + 1;
        }
        throw PrepError(say(Message::heights_grid_not_used, {{"file", path.string()}, {"report", report}}));
    }
    return GridInUse{path, sha256_hex(bytes), std::move(checked.grid)};
}

PointN program_n(interp::Geoid& geoid, const grid::Bounds& bounds, double lat, double lon, interp::Method method) {
    if (grid::outside(bounds, lat, lon)) return {PointN::Kind::outside};
    const interp::Answer answer = interp::program_n(geoid, lat, lon, method);
    // The program writes the failure value as N where no window fits (a NaN coordinate).
    if (answer.n == interp::failure_value) return {PointN::Kind::no_window, 0, answer.used, answer.fell_back};
    return {PointN::Kind::value, answer.n, answer.used, answer.fell_back};
}

FourDecimals::FourDecimals(double metres) {
    // The usual heights: the text from the left, no field to pass over.
    if (const char* const end = write_four_decimals(digits, metres, '.')) {
        size = static_cast<std::size_t>(end - digits);
        return;
    }
    // Any other value in the program's F10.4 field, wide enough here for any height on Earth
    // and then some: format_fixed's own exact path laid out for this width, its general path
    // beyond it.
    constexpr int width = sizeof digits;
    if (!textio::format_detail::format_fixed_exact<4>(digits, metres, width)) {
        textio::format_fixed(digits, metres, width, 4);
    }
    while (first < sizeof digits && digits[first] == ' ') ++first;
    size = sizeof digits - first;
}

std::string four_decimals(double metres) { return std::string(FourDecimals(metres).view()); }

}  // namespace ploskvin::prep
