// Converting a spreadsheet's or field software's export of points into a points file that
// the program reads exactly as meant: one point per line, a name (quoted where the reading
// rules need it, cut to what the program keeps), latitude and longitude in decimal degrees
// with a decimal point.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "ploskvin-prep/exports/export_reading.hpp"

namespace ploskvin::prep {

struct Conversion {
    std::string text;          // the points file, CR LF line ends
    std::size_t points = 0;    // points written
    std::size_t left_out = 0;  // lines that could not be read without guessing
};

// Reads an export in UTF-8 (with or without byte order mark), Windows-1250 or UTF-16; lists
// on `report` how it was read and every change by line (each kind's first lines, then how
// many more), every line left out with the reason, and the names the results would show cut
// or alike. Letters outside ASCII in names are written as their ASCII base letters, and a
// name as the 6 bytes the program keeps of it.
// Every data line is either written or listed with its reason (data lines = points + left out).
Conversion convert_points(std::string_view bytes, std::ostream& report, exports::ReadOptions options = {});

// The convert-points command: an existing `out` is left as it is unless `replace`; nothing is
// written when no point is. Returns the exit status: 0 every data line converted, 1 some left
// out or no point at all; throws PrepError when it cannot read or write.
int convert_points_command(const std::filesystem::path& in, const std::filesystem::path& out, bool replace,
                           std::ostream& report, exports::ReadOptions options = {});

}  // namespace ploskvin::prep
