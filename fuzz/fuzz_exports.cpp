// Fuzz target: the reading of exports, through convert-points and heights, and the promise
// of what they write. The first byte chooses whether plane coordinates are D96/TM; the rest
// is the export's bytes, in any encoding, shape or spelling (quoted cells over line ends
// among them: the seeds hold some).
//
// Checked for every input: no crash; every data line of the export is either a point
// written or a line listed as left out; and a points file written is read by the program's
// own reader as meant: one record per point, none rejected, every point interpolated or
// outside the grid, and nothing to say beyond points outside and names that show alike in
// the results (which convert-points reports itself). And heights: OUT, read back as a
// spreadsheet reads it (RFC 4180), holds every cell of IN unchanged and the new values under
// their names, after the widest row. And the rows read to tell the form are given as the
// same rows read afresh once it is told; and the rows of a reading cut in two (for two
// threads side by side) are the rows read in turn.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "grid/points.hpp"
#include "ploskvin-prep/check_points.hpp"
#include "ploskvin-prep/convert_points.hpp"
#include "csv_rows.hpp"
#include "export_lines.hpp"
#include "ploskvin-prep/exports/export_reading.hpp"
#include "ploskvin-prep/heights_table.hpp"
#include "ploskvin-prep/prep_error.hpp"

namespace {

using ploskvin::fuzz::check;
namespace exports = ploskvin::prep::exports;

std::size_t data_lines(std::string_view bytes, exports::ReadOptions options) {
    exports::ExportReading reading(bytes, options);
    if (!reading.readable()) return 0;
    std::size_t count = 0;
    exports::ExportLine line;
    while (reading.next(line)) count += line.kind == exports::LineKind::data ? 1 : 0;
    return count;
}

const ploskvin::prep::GridInUse& grid() {
    static const ploskvin::prep::GridInUse loaded =
        ploskvin::prep::load_grid_in_use(std::filesystem::path(PLOSKVIN_DATA_DIR) / "PLOSKVIN_min1x1.grd");
    return loaded;
}

// heights on `bytes`: when it writes OUT, OUT beside IN as a spreadsheet shows both.
void check_heights(std::string_view bytes, exports::ReadOptions options) {
    std::ostringstream report;
    ploskvin::prep::HeightsTable table;
    try {
        // The program's grid: the columns N_EGM2008 and H_EGM2008 the property reads back.
        const ploskvin::prep::HeightsOptions heights{.to = ploskvin::prep::HeightSystem::egm2008, .plane = options.plane};
        table = ploskvin::prep::add_heights(bytes, grid(), heights, report);
    } catch (const ploskvin::prep::PrepError&) {
        return;  // refused with its reason
    }
    const exports::ExportReading reading(bytes, options);
    const exports::FileForm& form = reading.form();
    // Cells of UTF-16 are not bytes, and blanks are no spreadsheet's delimiter.
    if (form.delimiter == ' ' || form.encoding == exports::Encoding::utf16_le ||
        form.encoding == exports::Encoding::utf16_be) {
        return;
    }
    const std::size_t mark = form.byte_order_mark ? 3 : 0;
    const std::string said = ploskvin::testing::out_beside_in(bytes.substr(mark), std::string_view(table.text).substr(mark),
                                                              form.delimiter, reading.header().has_value(),
                                                              table.height_column ? 4 : 3);
    check(said.empty(), "OUT beside IN: " + said + "\nOUT:\n" + table.text + "\nreport:\n" + report.str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    exports::ReadOptions options;
    if (data[0] % 2 == 1) options.plane = exports::PlaneSystem::d96tm;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::ostringstream report;
    const ploskvin::prep::Conversion conversion = ploskvin::prep::convert_points(bytes, report, options);
    check_heights(bytes, options);
    const std::string unlike = ploskvin::testing::unlike_afresh(bytes, options);
    check(unlike.empty(), "a line read to tell the form is not the line read afresh: " + unlike);
    // Cut in two for two readings side by side, somewhere the first byte chooses.
    const std::string cut = ploskvin::testing::unlike_cut(bytes, options, bytes.size() * (data[0] / 2 % 8 + 1) / 9);
    check(cut.empty(), "the rows of a reading cut in two are not the rows in turn: " + cut);
    const std::size_t lines = data_lines(bytes, options);
    check(conversion.points + conversion.left_out == lines,
          "data lines " + std::to_string(lines) + " but " + std::to_string(conversion.points) + " written and " +
              std::to_string(conversion.left_out) + " left out:\n" + report.str());
    if (conversion.points == 0) return 0;

    std::ostringstream findings;
    const ploskvin::prep::PointsSummary summary =
        ploskvin::prep::check_points(conversion.text, ploskvin::grid::default_area, findings);
    const std::string said = "\nwritten:\n" + conversion.text + "\ncheck-points:\n" + findings.str();
    check(!summary.rejected, "the program rejects what convert-points wrote" + said);
    check(summary.records == conversion.points, "records read differ from points written" + said);
    check(summary.interpolated + summary.outside == conversion.points, "a point neither interpolated nor outside" + said);
    check(summary.warnings == summary.outside_noted + summary.names_alike,
          "check-points warns of what convert-points wrote" + said);
    return 0;
}
