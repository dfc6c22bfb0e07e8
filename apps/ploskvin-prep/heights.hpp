// The heights command: an export of points given back with the heights in another system on
// every row, and the values of the surfaces that took them there.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "ploskvin-prep/heights_table.hpp"

namespace ploskvin::prep {

// The files a conversion may take: the program's grid (EGM2008), and Slovenia's national
// models, by default those shipped beside the program (shipped_model).
struct HeightsFiles {
    std::filesystem::path grid;                     // PLOSKVIN_min1x1.grd or --grid
    std::optional<std::filesystem::path> quasigeoid;  // --quasigeoid; empty: the shipped file
    std::optional<std::filesystem::path> offsets;     // --svs2000-offsets; empty: the shipped file
    // --grid or --method given: they are the program's grid's (EGM2008), and are refused
    // where the conversion does not take that grid rather than passed over.
    bool grid_options_given = false;
};

// Reads `in` and the files the conversion takes (a grid is refused when check-grid would
// list anything about it, a model file when it is no surface of its kind), writes `out`
// (through a PartFile: it takes the name when whole, after the report; an existing `out` is
// left as it is unless `replace`, and only a regular file is replaced; `out` naming `in` or
// a file taken is refused) and reports on `report`: each surface, its file and SHA-256, the
// method, every row without a value or a height, the counts and what the new height is.
// Returns 0 when every row has every value (and its height where a height column is known,
// inside Slovenia's area of use for the national models; on the way back over an OUT of
// this command, the values its height was made with), 1 when not; throws PrepError when it
// cannot read or write.
int heights_command(const std::filesystem::path& in, const std::filesystem::path& out, const HeightsFiles& files,
                    const HeightsOptions& options, bool replace, std::ostream& report);

}  // namespace ploskvin::prep
