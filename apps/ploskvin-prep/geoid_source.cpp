/*
 * Opens a geoid height file, decides from its content whether it is a PGM or a GTX grid, and
 * brings both to one description: first node, steps, rows, columns, wrap period and data offset.
 * `open` reads the header and accepts the file only when its size is exactly what the header
 * implies, which is what lets `read_row` compute byte offsets without checking them against the
 * file's end. `read_row` then turns rows counted from the south and columns counted eastward into
 * file positions, and decodes and checks one value at a time. Refusals leave as `PrepError`,
 * naming the file.
 */
#include "ploskvin-prep/geoid_source.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>
#include <string_view>
#include <system_error>

#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/prep_error.hpp"

namespace ploskvin::prep {

namespace {

// Four 8-byte doubles and two 4-byte integers: 32 + 8 = 40 bytes.
constexpr std::size_t gtx_header_size = 40;
// The whole PGM text header, up to the newline after "65535", must lie within this many bytes;
// `open` looks no further for it.
constexpr std::size_t pgm_header_room = 65536;  // comments included; GeographicLib's are short
constexpr double gtx_no_data = -88.8888;         // what some GTX grids hold where there is no value
// A PGM 360 n pixels wide at n = 1,000,000 (0.0036" spacing) takes 1.3e17 bytes: wider is
// no geoid file, and its byte count would pass 2^64.
constexpr std::int64_t largest_pgm_width = std::int64_t{360} * 1000000;

// The first byte ends up highest: 0x01 0x02 gives 1 * 256 + 2 = 258. Built by shifts, the result
// doesn't depend on the byte order of the machine. `count` may be at most 8, or the first bytes
// are shifted out.
std::uint64_t big_endian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int k = 0; k < count; ++k) value = value << 8 | bytes[k];
    return value;
}

double big_endian_double(const unsigned char* bytes) { return std::bit_cast<double>(big_endian(bytes, 8)); }
// `bit_cast` needs both types to be the same size, hence the narrowing to 32 bits first; with four
// bytes read, the upper half is zero and nothing is lost.
float big_endian_float(const unsigned char* bytes) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(big_endian(bytes, 4)));
}
std::int32_t big_endian_int32(const unsigned char* bytes) {
    return std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(big_endian(bytes, 4)));
}

std::string show(const std::filesystem::path& path) { return path.string(); }

// One number of a header text; false unless the whole text is the number.
bool parse_number(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);  // from_chars takes no '+'
    // A number followed by other text, such as "0.003 m", still sets `value` but returns false, so
    // callers must go by the result. "inf" and "nan" are numbers to `from_chars`, which is why
    // `open` tests for finite values afterwards.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Strips '\r' too, so that a header with CRLF line ends compares equal to the expected text once
// it is split at '\n'. Text made only of blanks gives an empty view. The result points into the
// caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// 0.25 degree gives "15'". The stream's default six significant digits hide the rounding of steps
// such as 1/60 degree.
std::string minutes_text(double degrees) {
    std::ostringstream text;
    text << degrees * 60 << "'";
    return text.str();
}

}  // namespace

// The steps build on each other: read the head, fill `source` from one of the two layouts, compute
// `needed`, then compare it with the file's size. The `source` is returned only when all of these
// have passed, so a caller never holds a half-filled one.
GeoidSource GeoidSource::open(const std::filesystem::path& path) {
    const auto file = std::make_shared<const InputFile>(path);
    const InputFile& in = *file;
    const std::uint64_t file_size = in.size();
    // A file smaller than the room is read whole; of a larger one only the start is read, however
    // big the grid.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(file_size, pgm_header_room)), '\0');
    in.read_at(0, head.data(), head.size());

    GeoidSource source;
    source.path_ = path;
    std::uint64_t needed = 0;

    // The content decides, not the file's extension. The blank after "P5" is required so that
    // other data starting with these two letters isn't taken for a PGM.
    if (head.rfind("P5", 0) == 0 && head.size() > 2 && (head[2] == '\n' || head[2] == '\r' || head[2] == ' ')) {
        // GeographicLib's layout: "P5", comment lines "# Key value", "width height", "65535",
        // then big-endian 16-bit pixels from 90 N southward, each row from 0 E eastward.
        source.format_ = Format::pgm;
        // `at` stays on the newline that ended the last line taken. The header lines are views
        // into `head`, which therefore must not change while they are in use.
        std::size_t at = head.find('\n');
        bool have_offset = false;
        bool have_scale = false;
        std::string_view size_line;
        std::string_view maximum_line;
        // Gives the next line without its newline, or false when no complete line is left in
        // `head`. A failed call leaves `at` where it was, so later calls fail as well.
        const auto next_line = [&](std::string_view& line) {
            if (at == std::string::npos) return false;
            const std::size_t end = head.find('\n', at + 1);
            if (end == std::string::npos) return false;
            line = std::string_view(head).substr(at + 1, end - at - 1);
            at = end;
            return true;
        };
        std::string_view line;
        // Comment lines are read up to the first line that isn't one, which is kept as the size
        // line. A comment "# Offset -108" gives the key "Offset" and the value "-108"; other keys
        // are passed over, and of a repeated key the last one counts.
        while (next_line(line)) {
            if (line.empty() || line.front() != '#') {
                size_line = line;
                break;
            }
            const std::string_view entry = trimmed(line.substr(1));
            const std::size_t blank = entry.find_first_of(" \t");
            if (blank == std::string_view::npos) continue;
            const std::string_view key = entry.substr(0, blank);
            const std::string_view value = trimmed(entry.substr(blank));
            if (key == "Offset") have_offset = parse_number(value, source.offset_);
            if (key == "Scale") have_scale = parse_number(value, source.scale_);
        }
        // Heights are offset + scale x pixel: an offset or scale that is not finite, or a
        // scale of 0, makes every height nonsense or the same.
        if ((have_offset && !std::isfinite(source.offset_)) || (have_scale && !std::isfinite(source.scale_)) ||
            (have_scale && source.scale_ == 0)) {
            throw PrepError(say(Message::grid_source_offset_and_scale_unusable,
                                {{"file", show(path)},
                                 {"offset", show_number(source.offset_)},
                                 {"scale", show_number(source.scale_)}}));
        }
        // If the head ran out before a size line was found, this call fails too, so that case is
        // refused here. 65535 as the maximum is what makes each pixel two bytes, as `needed` and
        // `read_row` assume.
        if (!next_line(maximum_line) || trimmed(maximum_line) != "65535") {
            throw PrepError(say(Message::grid_source_no_16_bit_pgm_header, {{"file", show(path)}}));
        }
        if (!have_offset || !have_scale) {
            throw PrepError(say(Message::grid_source_no_offset_and_scale, {{"file", show(path)}}));
        }
        std::istringstream sizes{std::string(size_line)};
        std::int64_t width = 0;
        std::int64_t height = 0;
        sizes >> width >> height;
        // Whole-number division, so the test below also catches widths that aren't a multiple of
        // 360: 400 / 360 is 1, and 360 * 1 is not 400. A width of 21600 gives 60 intervals per
        // degree and needs a height of 180 * 60 + 1 = 10801.
        source.intervals_per_degree_ = width / 360;
        // Rows run from pole to pole, both included; columns make one turn without repeating 0 E.
        // (A width beyond largest_pgm_width would claim more bytes than 64 bits count.)
        if (!sizes || width <= 0 || width > largest_pgm_width || width != 360 * source.intervals_per_degree_ ||
            height != 180 * source.intervals_per_degree_ + 1) {
            throw PrepError(say(Message::grid_source_pgm_not_global, {{"file", show(path)},
                                                                       {"width", std::to_string(width)},
                                                                       {"height", std::to_string(height)}}));
        }
        // `at` is on the newline that ends the "65535" line, and the pixels start right after it.
        source.data_offset_ = at + 1;
        source.rows_ = height;
        source.columns_ = width;
        source.longitude_period_ = width;
        source.latitude_step_ = 1.0 / static_cast<double>(source.intervals_per_degree_);
        source.longitude_step_ = source.latitude_step_;
        // Row 0 is the south pole, although the file starts at the north pole; `read_row` turns
        // the rows round.
        source.first_latitude_ = -90;
        source.first_longitude_ = 0;
        needed = source.data_offset_ + 2 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    } else {
        // PROJ's GTX: four big-endian doubles (south-west node latitude and longitude,
        // latitude and longitude spacing, degrees), two big-endian 32-bit rows and columns,
        // then big-endian 32-bit floats from the south, each row from the west.
        const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
        // The extension only chooses the wording for a file too short to hold the header: a .gtx
        // file is called short, any other an unknown format.
        const bool gtx_name = path.extension() == ".gtx" || path.extension() == ".GTX";
        if (head.size() < gtx_header_size) {
            if (gtx_name) throw PrepError(say(Message::grid_source_shorter_than_gtx_header, {{"file", show(path)}}));
            throw PrepError(say(Message::grid_source_unknown_format, {{"file", show(path)}}));
        }
        source.format_ = Format::gtx;
        source.first_latitude_ = big_endian_double(bytes);
        source.first_longitude_ = big_endian_double(bytes + 8);
        source.latitude_step_ = big_endian_double(bytes + 16);
        source.longitude_step_ = big_endian_double(bytes + 24);
        source.rows_ = big_endian_int32(bytes + 32);
        source.columns_ = big_endian_int32(bytes + 36);
        // False for NaN, since every comparison with NaN is false, so such header values are
        // refused without a test of their own.
        const auto within = [](double x, double low, double high) { return x >= low && x <= high; };
        // A GTX file has no signature to recognise it by, so any file that isn't a PGM gets this
        // far, and only header values that make sense as a grid tell them apart. The lower limit
        // on the steps also keeps the division by `longitude_step_` below sound.
        const bool plausible = within(source.first_latitude_, -90, 90) && within(source.first_longitude_, -360, 360) &&
                               within(source.latitude_step_, 1e-6, 180) && within(source.longitude_step_, 1e-6, 360) &&
                               source.rows_ > 0 && source.columns_ > 0;
        if (!plausible) throw PrepError(say(Message::grid_source_unknown_format, {{"file", show(path)}}));
        source.data_offset_ = gtx_header_size;
        // The counts are 32-bit and positive here, so even the largest, 4 * (2^31 - 1)^2 + 40,
        // stays below 2^64.
        needed = gtx_header_size +
                 4 * static_cast<std::uint64_t>(source.rows_) * static_cast<std::uint64_t>(source.columns_);
        // A grid that goes round the globe, with or without the first column repeated at the end.
        const double turn = 360.0 / source.longitude_step_;
        // With a step of 0.25 degree a turn is 1440 columns: a grid of 1440 matches at once, one
        // of 1441 matches as 1441 - 1. The tolerance takes up the rounding of steps that have no
        // exact binary value. When neither fits, the period stays 0 and columns don't wrap.
        for (const std::int64_t period : {source.columns_, source.columns_ - 1}) {
            if (period > 0 && std::abs(static_cast<double>(period) - turn) < 1e-6) {
                source.longitude_period_ = period;
                break;
            }
        }
    }
    if (file_size < needed) {
        throw PrepError(say(Message::grid_source_truncated, {{"file", show(path)},
                                                             {"size", std::to_string(file_size)},
                                                             {"needed", std::to_string(needed)}}));
    }
    // Extra bytes are refused as well, since they mean that the header doesn't describe this file.
    if (file_size > needed) {
        throw PrepError(say(Message::grid_source_longer_than_header_says, {{"file", show(path)},
                                                                           {"size", std::to_string(file_size)},
                                                                           {"needed", std::to_string(needed)}}));
    }
    // Shared ownership: copies of the source read through the same `InputFile`, which lives as
    // long as the last of them.
    source.file_ = file;
    return source;
}

std::string GeoidSource::description() const {
    const std::string_view format = format_ == Format::pgm ? "GeographicLib PGM" : "PROJ GTX";
    const std::string rows = std::to_string(rows_);
    const std::string columns = std::to_string(columns_);
    // An exact comparison is enough for a PGM, whose two steps are copies of one value.
    if (longitude_step_ == latitude_step_) {
        return say(Message::grid_source_description, {{"format", format},
                                                       {"rows", rows},
                                                       {"columns", columns},
                                                       {"spacing", minutes_text(latitude_step_)}});
    }
    return say(Message::grid_source_description_two_spacings, {{"format", format},
                                                                {"rows", rows},
                                                                {"columns", columns},
                                                                {"latitude_spacing", minutes_text(latitude_step_)},
                                                                {"longitude_spacing", minutes_text(longitude_step_)}});
}

// Fills `heights` in the order asked for, from `first_column` eastward, even where the request
// wraps. If a node is refused part of the way, `heights` keeps the values before it, so it is of
// use only after a normal return.
void GeoidSource::read_row(std::int64_t row, std::int64_t first_column, std::int64_t column_count,
                           std::vector<double>& heights) const {
    const std::uint64_t value_size = format_ == Format::pgm ? 2 : 4;
    heights.clear();
    // `column_count` is tested for being negative first, and the upper limit is written as a
    // subtraction, so that a huge `first_column` can't overflow a sum.
    if (row < 0 || row >= rows_ || column_count < 0 ||
        (longitude_period_ == 0 && (first_column < 0 || first_column > columns_ - column_count))) {
        throw PrepError(say(Message::grid_source_no_such_nodes,
                            {{"file", show(path_)},
                             {"row", std::to_string(row)},
                             {"first_column", std::to_string(first_column)},
                             {"last_column", std::to_string(first_column + column_count - 1)}}));
    }
    heights.reserve(static_cast<std::size_t>(column_count));
    std::vector<unsigned char> bytes;
    // With 181 rows, row 0 (90 S) is file row 180 and row 180 (90 N) is file row 0.
    const std::int64_t file_row = format_ == Format::pgm ? rows_ - 1 - row : row;  // PGM: north first
    std::int64_t column = first_column;
    std::int64_t left = column_count;
    while (left > 0) {
        // One contiguous piece of the row; a piece ends where the globe's turn wraps.
        std::int64_t at = column;
        std::int64_t piece = left;
        if (longitude_period_ > 0) {
            // C++ keeps the sign of the left operand in %, so the period is added and the
            // remainder taken again. With a period of 1440, column -1 becomes 1439; three columns
            // from -1 are then read as one piece at 1439 and one of two at 0.
            at = ((column % longitude_period_) + longitude_period_) % longitude_period_;
            piece = std::min(left, longitude_period_ - at);
        }
        bytes.resize(static_cast<std::size_t>(piece) * value_size);
        // The row stride is `columns_`, not the period: a GTX grid that repeats its first column
        // still stores that extra value in each row.
        const std::uint64_t offset =
            data_offset_ + (static_cast<std::uint64_t>(file_row) * static_cast<std::uint64_t>(columns_) +
                            static_cast<std::uint64_t>(at)) * value_size;
        file_->read_at(offset, reinterpret_cast<char*>(bytes.data()), bytes.size());
        for (std::int64_t k = 0; k < piece; ++k) {
            const unsigned char* value = bytes.data() + static_cast<std::size_t>(k) * value_size;
            // The positions are lambdas so that their text is made only when a node is refused,
            // not for each value read.
            const auto latitude = [&] {
                return show_degrees(first_latitude_ + static_cast<double>(row) * latitude_step_);
            };
            const auto longitude = [&] {
                return show_degrees(first_longitude_ + static_cast<double>(at + k) * longitude_step_);
            };
            double height = 0;
            if (format_ == Format::pgm) {
                height = offset_ + scale_ * static_cast<double>(big_endian(value, 2));
            } else {
                // The marker is compared with a tolerance because a 32-bit float can't hold
                // -88.8888 exactly. It needs its own test, as it lies within the accepted range of
                // -110 to 90 and would pass for a height.
                height = big_endian_float(value);
                // A node without a value would spread into every grid value near it.
                if (std::abs(height - gtx_no_data) < 1e-3) {
                    throw PrepError(say(Message::grid_source_no_value_at_node,
                                        {{"file", show(path_)}, {"latitude", latitude()}, {"longitude", longitude()}}));
                }
            }
            // A height that is no geoid height on Earth spreads nonsense into the grid.
            if (!(height >= lowest_geoid_height && height <= highest_geoid_height)) {
                // A GTX value shown as the single-precision number the file holds.
                const std::string shown =
                    format_ == Format::gtx ? show_number(static_cast<float>(height)) : show_number(height);
                // The range test is written negated so that NaN, which fails both comparisons, is
                // refused too; `isfinite` then only picks the message.
                throw PrepError(say(std::isfinite(height) ? Message::grid_source_height_beyond_geoid
                                                          : Message::grid_source_height_not_finite,
                                    {{"file", show(path_)},
                                     {"latitude", latitude()},
                                     {"longitude", longitude()},
                                     {"height", shown},
                                     {"low", show_number(lowest_geoid_height)},
                                     {"high", show_number(highest_geoid_height)}}));
            }
            heights.push_back(height);
        }
        column += piece;
        left -= piece;
    }
}

}  // namespace ploskvin::prep
