#include "ploskvin-prep/heights.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/prep_error.hpp"

namespace ploskvin::prep {

namespace {

// A national model's lines of the summary: its name and file, SHA-256, grid and area of
// use, the systems it joins, what GURS states of its accuracy, the credit and the licence.
void report_model(std::ostream& report, const SurfaceInUse& model, HeightModel which) {
    const surfaces::SurfaceNodes& nodes = model.surface.nodes();
    const bool quasigeoid = which == HeightModel::quasigeoid;
    report << say(quasigeoid ? Message::heights_quasigeoid : Message::heights_offsets_model,
                  {{"model", quasigeoid ? quasigeoid_model_name : offsets_model_name},
                   {"file", model.path.string()}})
           << "\n"
           << say(Message::heights_grid_sha256, {{"sha256", model.sha256}}) << "\n"
           << say(Message::heights_model_grid, {{"south", show_degrees(nodes.south)},
                                                {"north", show_degrees(nodes.north())},
                                                {"west", show_degrees(nodes.west)},
                                                {"east", show_degrees(nodes.east())}})
           << "\n"
           << say(quasigeoid ? Message::heights_quasigeoid_systems : Message::heights_offsets_systems) << "\n";
    if (quasigeoid) report << say(Message::heights_quasigeoid_accuracy) << "\n";
    report << say(Message::heights_model_credit) << "\n";
}

Message what_the_height_is(const HeightsPlan& plan) {
    if (plan.conversion.uses(HeightModel::egm2008_grid)) {
        return plan.to == HeightSystem::ellipsoidal ? Message::heights_what_h_needs : Message::heights_what_h_is;
    }
    switch (plan.to) {
        case HeightSystem::svs2010: return Message::heights_what_svs2010;
        case HeightSystem::svs2000: return Message::heights_what_svs2000;
        default: return Message::heights_what_ellipsoidal;
    }
}

}  // namespace

int heights_command(const std::filesystem::path& in, const std::filesystem::path& out, const HeightsFiles& files,
                    const HeightsOptions& options, bool replace, std::ostream& report) {
    // OUT is never the export, the grid or a model file, whatever name reaches it.
    std::vector<std::filesystem::path> inputs{in, files.grid};
    if (files.quasigeoid) inputs.push_back(*files.quasigeoid);
    if (files.offsets) inputs.push_back(*files.offsets);
    refuse_to_replace(out, replace, inputs);
    // IN is read twice, a block at a time, whatever its size: all its bytes for its encoding,
    // then its lines.
    const InputFile file(in);
    BlockReader blocks(file);
    exports::EncodingScan scan;
    while (blocks.read_next(blocks.bytes().size())) scan.add(blocks.bytes());
    blocks.rewind();
    exports::ExportReading reading(scan, {.plane = options.plane});
    blocks.read_next(0);
    while (!reading.give(blocks.bytes(), blocks.at_end())) blocks.read_next(0);
    const HeightsPlan plan = plan_heights(reading, options);

    const auto method_line = [&options] {
        return say(options.method.value_or(interp::Method::spline) == interp::Method::spline
                       ? Message::heights_method_spline
                       : Message::heights_method_bilinear);
    };
    // The files the conversion takes, and only those: a national conversion needs no grid.
    const bool national = !plan.conversion.uses(HeightModel::egm2008_grid);
    std::optional<GridInUse> grid;
    std::optional<SurfaceInUse> quasigeoid;
    std::optional<SurfaceInUse> offsets;
    HeightModels models;
    if (!national) {
        grid = load_grid_in_use(files.grid);
        models.grid = &*grid;
        report << say(Message::heights_grid, {{"file", grid->path.string()}}) << "\n"
               << say(Message::heights_grid_sha256, {{"sha256", grid->sha256}}) << "\n"
               << say(Message::heights_grid_bounds, {{"south", show_degrees(grid->grid->south)},
                                                     {"north", show_degrees(grid->grid->north)},
                                                     {"west", show_degrees(grid->grid->west)},
                                                     {"east", show_degrees(grid->grid->east)}})
               << "\n";
        // Without --method the way back takes each row's own method, known once the header
        // is read.
        if (options.method || plan.to != HeightSystem::ellipsoidal) report << method_line() << "\n";
    } else {
        // The national models are bilinear, as GURS and PROJ apply them: a spline or another
        // grid asked for would be passed over without a word.
        if (files.grid_options_given) throw PrepError(say(Message::heights_grid_options_unused));
        if (plan.conversion.uses(HeightModel::quasigeoid)) {
            const std::filesystem::path path =
                files.quasigeoid ? *files.quasigeoid : shipped_model(quasigeoid_file_name, "--quasigeoid");
            inputs.push_back(path);
            quasigeoid = load_surface_in_use(path, HeightModel::quasigeoid);
            models.quasigeoid = &*quasigeoid;
        }
        if (plan.conversion.uses(HeightModel::offsets)) {
            const std::filesystem::path path =
                files.offsets ? *files.offsets : shipped_model(offsets_file_name, "--svs2000-offsets");
            inputs.push_back(path);
            offsets = load_surface_in_use(path, HeightModel::offsets);
            models.offsets = &*offsets;
        }
        if (quasigeoid) report_model(report, *quasigeoid, HeightModel::quasigeoid);
        if (offsets) report_model(report, *offsets, HeightModel::offsets);
        report << say(Message::heights_method_national) << "\n";
    }
    HeightsRows rows(reading, plan, models, options, report);
    if (!national && !options.method && plan.to == HeightSystem::ellipsoidal) {
        report << (rows.follows_method_column() ? rows.method_column_line() : method_line()) << "\n";
    }
    // The rows' widths, in a pass of their own: the new columns stand after the widest.
    {
        exports::ExportReading widths = reading;
        RowWidths widest;
        for (;;) {
            widest.add(widths);
            if (!blocks.read_next(widths.used())) break;
            widths.give(blocks.bytes(), blocks.at_end());
        }
        rows.columns_before(widest, file.size());
        blocks.rewind();
        blocks.read_next(0);
        reading.from_start(blocks.bytes(), blocks.at_end());
    }
    // OUT goes to its new file a block at a time and takes its name when whole.
    PartFile part(out, replace, inputs);
    std::string text;
    text.reserve(2 * BlockReader::block_size);
    text += rows.start();
    exports::ExportLine line;
    for (;;) {
        while (reading.next(line)) {
            rows.add(line, text);
            if (text.size() >= BlockReader::block_size) {
                part.write(text);
                text.clear();
            }
        }
        if (!blocks.read_next(reading.used())) break;
        reading.give(blocks.bytes(), blocks.at_end());
    }
    rows.finish();
    part.write(text);
    // What the new height is, said with every run.
    report << say(what_the_height_is(plan)) << "\n";
    part.commit(report, say(Message::heights_wrote, {{"file", out.string()}}));
    const HeightsCounts& c = rows.counts();
    const bool whole = c.with_n == c.data_rows && c.no_height == 0 && c.fell_back == 0 && c.outside_area == 0 &&
                       c.not_undone == 0;
    return whole ? 0 : 1;
}

}  // namespace ploskvin::prep
