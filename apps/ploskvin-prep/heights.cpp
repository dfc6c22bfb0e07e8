#include "ploskvin-prep/heights.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ploskvin-prep/beside.hpp"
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

namespace {

// A block's rows are read in two halves side by side when this many bytes of them are ahead.
constexpr std::size_t halves_from = std::size_t{16} << 10;
// The size of the blocks read after the first.
constexpr std::size_t later_blocks = BlockReader::block_size / 2;

// The surfaces a run takes, each loaded once, whichever pass asks for it first.
struct LoadedModels {
    std::optional<GridInUse> grid;
    std::optional<SurfaceInUse> quasigeoid;
    std::optional<SurfaceInUse> offsets;
};

// One reading of IN into a new OUT. A first pass goes by what the first bytes tell: their
// encoding, and the widest of their rows for where the new columns stand. It is kept when the
// whole file agrees (the bytes after them tell the same encoding and no row is wider); else
// the run is made again by what the whole file tells, as it is when a file cannot be told
// from its start at all.
class HeightsPass {
public:
    HeightsPass(const std::filesystem::path& in, const std::filesystem::path& out, const HeightsFiles& files,
                const HeightsOptions& options, bool replace, const std::vector<std::filesystem::path>& inputs)
        : out_(out), files_(files), options_(options), replace_(replace), inputs_(inputs), file_(in),
          blocks_(file_, BlockReader::block_size, 2) {}

    // False when the first bytes told what the whole file does not: then run(true).
    // `exact`: the encoding from all of IN's bytes and the rows' widths from a pass of their
    // own, before OUT's first line.
    bool run(bool exact);
    // After the pass kept: the report's lines, and OUT to take its name.
    const std::string& said() const { return said_; }
    PartFile& part() { return *part_; }
    int status() const { return status_; }

private:
    const std::filesystem::path& out_;
    const HeightsFiles& files_;
    const HeightsOptions& options_;
    bool replace_;
    std::vector<std::filesystem::path> inputs_;
    const InputFile file_;
    BlockReader blocks_;
    LoadedModels loaded_;
    std::string said_;
    std::optional<PartFile> part_;
    int status_ = 0;
    exports::EncodingScan scan_;  // of the bytes read so far

    // The next block after the bytes from `keep_from` on, its bytes added to the scan unless
    // the scan is whole; false at the file's end.
    bool next_block(std::size_t keep_from, bool scan) {
        const std::size_t held = blocks_.bytes().size();
        const std::size_t kept = held - std::min(keep_from, held);
        if (!blocks_.read_next(keep_from)) return false;
        if (scan) scan_.add(blocks_.bytes().substr(kept));
        return true;
    }
    // IN's rows from where `reading` stands to the file's end, each made into OUT's line by
    // `rows` and written to OUT; with `provisional`, their widths into `seen`.
    void add_every_row(exports::ExportReading& reading, HeightsRows& rows, RowWidths& seen, bool provisional);
};

void HeightsPass::add_every_row(exports::ExportReading& reading, HeightsRows& rows, RowWidths& seen,
                                bool provisional) {
    exports::ExportLine line;
    // A block's rows in two halves, side by side: the second half's on a thread beside this
    // one, added to OUT after the first half's as if read in turn. That thread writes the
    // block before to OUT first, and reads the next block after its half (into the other of
    // the reader's two buffers, the first half's bytes staying where they are), so this one
    // is given the larger half.
    // What the thread beside writes row by row stands on cache lines of its own, which this
    // thread's writes never share: that would make each thread wait for the other's.
    struct alignas(64) SecondHalf {
        exports::ExportReading reading;
        HeightsRows rows;
        exports::ExportLine line;
        RowWidths seen;
        std::array<std::string, 2> texts;  // OUT's bytes of the second half, see `firsts`
    };
    const auto second = std::make_unique<SecondHalf>(SecondHalf{reading, rows.rows_after(), {}, {}, {}});
    // OUT's bytes of a block's first half, and in `second` of its second half, in turn with
    // the block's before them, still to be written.
    std::array<std::string, 2> firsts;
    std::array<std::string, 2>& seconds = second->texts;
    std::size_t turn = 0;
    firsts[turn] += rows.start();
    const auto write_before = [&] {
        for (std::string* text : {&firsts[1 - turn], &seconds[1 - turn]}) {
            part_->write(*text);
            text->clear();
        }
    };
    const auto add_rows = [provisional](exports::ExportReading& from, HeightsRows& to, exports::ExportLine& row,
                                        std::string& out, RowWidths& widths, PartFile* part) {
        while (from.next(row)) {
            if (provisional) widths.take(row);
            to.add(row, out);
            if (part && out.size() >= BlockReader::block_size) {
                part->write(out);
                out.clear();
            }
        }
    };
    Beside beside;
    // The blocks after the first (which told the encoding and the widest row) are smaller:
    // each half's rows, cells and new lines then stay in the processor's nearest caches.
    blocks_.read_blocks_of(later_blocks);
    for (;;) {
        const std::size_t ahead = blocks_.bytes().size() - reading.used();
        if (ahead >= halves_from && reading.cut(ahead / 32 * 19, second->reading)) {
            SecondHalf& half = *second;
            bool more = false;
            beside.run([&] {
                write_before();
                add_rows(half.reading, half.rows, half.line, seconds[turn], half.seen, nullptr);
                more = next_block(half.reading.used(), provisional);
            });
            std::exception_ptr failure;
            try {
                add_rows(reading, rows, line, firsts[turn], seen, nullptr);
            } catch (...) {
                failure = std::current_exception();
            }
            // What the first half met comes first, as it does when the rows are read in turn.
            const std::exception_ptr later_failure = beside.wait();
            if (failure) std::rethrow_exception(failure);
            if (later_failure) std::rethrow_exception(later_failure);
            reading.go_on_after(half.reading);
            rows.take_after(half.rows);
            seen.take_after(half.seen);
            turn = 1 - turn;
            if (!more) break;
        } else {
            write_before();
            add_rows(reading, rows, line, firsts[turn], seen, &*part_);
            turn = 1 - turn;
            if (!next_block(reading.used(), provisional)) break;
        }
        reading.give(blocks_.bytes(), blocks_.at_end());
    }
    write_before();
}

bool HeightsPass::run(bool exact) {
    std::ostringstream report;
    said_.clear();
    part_.reset();
    blocks_.rewind();
    blocks_.read_blocks_of(BlockReader::block_size);
    std::vector<std::filesystem::path> inputs = inputs_;
    const exports::ReadOptions read_options{.plane = options_.plane};
    scan_ = exports::EncodingScan{};
    if (exact) {
        // All of IN's bytes for its encoding, a block at a time, then its lines from the start.
        while (next_block(blocks_.bytes().size(), true)) {
        }
        blocks_.rewind();
    }
    next_block(0, !exact);
    exports::ExportReading reading(scan_, read_options);
    while (!reading.give(blocks_.bytes(), blocks_.at_end())) {
        next_block(0, !exact);
        if (!exact) reading = exports::ExportReading(scan_, read_options);
    }
    // The first bytes hold the whole file: what they tell is what the file tells.
    const bool provisional = !exact && !blocks_.at_end();
    const HeightsPlan plan = plan_heights(reading, options_);

    const auto method_line = [this] {
        return say(options_.method.value_or(interp::Method::spline) == interp::Method::spline
                       ? Message::heights_method_spline
                       : Message::heights_method_bilinear);
    };
    // The files the conversion takes, and only those: a national conversion needs no grid.
    const bool national = !plan.conversion.uses(HeightModel::egm2008_grid);
    HeightModels models;
    if (!national) {
        if (!loaded_.grid) loaded_.grid = load_grid_in_use(files_.grid);
        const GridInUse& grid = *loaded_.grid;
        models.grid = &grid;
        report << say(Message::heights_grid, {{"file", grid.path.string()}}) << "\n"
               << say(Message::heights_grid_sha256, {{"sha256", grid.sha256}}) << "\n"
               << say(Message::heights_grid_bounds, {{"south", show_degrees(grid.grid->south)},
                                                     {"north", show_degrees(grid.grid->north)},
                                                     {"west", show_degrees(grid.grid->west)},
                                                     {"east", show_degrees(grid.grid->east)}})
               << "\n";
        // Without --method the way back takes each row's own method, known once the header
        // is read.
        if (options_.method || plan.to != HeightSystem::ellipsoidal) report << method_line() << "\n";
    } else {
        // The national models are bilinear, as GURS and PROJ apply them: a spline or another
        // grid asked for would be passed over without a word.
        if (files_.grid_options_given) throw PrepError(say(Message::heights_grid_options_unused));
        if (plan.conversion.uses(HeightModel::quasigeoid)) {
            const std::filesystem::path path =
                files_.quasigeoid ? *files_.quasigeoid : shipped_model(quasigeoid_file_name, "--quasigeoid");
            inputs.push_back(path);
            if (!loaded_.quasigeoid) loaded_.quasigeoid = load_surface_in_use(path, HeightModel::quasigeoid);
            models.quasigeoid = &*loaded_.quasigeoid;
        }
        if (plan.conversion.uses(HeightModel::offsets)) {
            const std::filesystem::path path =
                files_.offsets ? *files_.offsets : shipped_model(offsets_file_name, "--svs2000-offsets");
            inputs.push_back(path);
            if (!loaded_.offsets) loaded_.offsets = load_surface_in_use(path, HeightModel::offsets);
            models.offsets = &*loaded_.offsets;
        }
        if (models.quasigeoid) report_model(report, *models.quasigeoid, HeightModel::quasigeoid);
        if (models.offsets) report_model(report, *models.offsets, HeightModel::offsets);
        report << say(Message::heights_method_national) << "\n";
    }
    HeightsRows rows(reading, plan, models, options_, report);
    if (!national && !options_.method && plan.to == HeightSystem::ellipsoidal) {
        report << (rows.follows_method_column() ? rows.method_column_line() : method_line()) << "\n";
    }
    // The new columns stand after the widest row: of the whole file, from a pass of its own;
    // else of the rows at hand, and the file's other rows are held to them as they are read.
    RowWidths placed;
    {
        exports::ExportReading widths = reading;
        if (exact) {
            for (;;) {
                placed.add(widths);
                if (!blocks_.read_next(widths.used())) break;
                widths.give(blocks_.bytes(), blocks_.at_end());
            }
            blocks_.rewind();
            blocks_.read_next(0);
            reading.from_start(blocks_.bytes(), blocks_.at_end());
        } else {
            placed.add(widths);
        }
        rows.columns_before(placed, file_.size());
    }
    // OUT goes to its new file a block at a time, and takes its name when whole.
    part_.emplace(out_, replace_, inputs);
    RowWidths seen;
    add_every_row(reading, rows, seen, provisional);
    if (provisional) {
        // The rest of the file must tell what its start told: the same encoding, and no row
        // wider than those the new columns were placed after.
        const exports::ExportReading whole(scan_, read_options);
        if (!reading.same_encoding(whole) || seen.widest != placed.widest) return false;
        rows.columns_before(seen, file_.size());
    }
    rows.finish();
    // What the new height is, said with every run.
    report << say(what_the_height_is(plan)) << "\n";
    said_ = std::move(report).str();
    const HeightsCounts& c = rows.counts();
    const bool whole = c.with_n == c.data_rows && c.no_height == 0 && c.fell_back == 0 && c.outside_area == 0 &&
                       c.not_undone == 0;
    status_ = whole ? 0 : 1;
    return true;
}

}  // namespace

int heights_command(const std::filesystem::path& in, const std::filesystem::path& out, const HeightsFiles& files,
                    const HeightsOptions& options, bool replace, std::ostream& report) {
    // OUT is never the export, the grid or a model file, whatever name reaches it.
    std::vector<std::filesystem::path> inputs{in, files.grid};
    if (files.quasigeoid) inputs.push_back(*files.quasigeoid);
    if (files.offsets) inputs.push_back(*files.offsets);
    refuse_to_replace(out, replace, inputs);
    // IN is read a block at a time, whatever its size; once, unless its start told what the
    // whole file does not (then again, as the whole file tells).
    HeightsPass pass(in, out, files, options, replace, inputs);
    bool kept = false;
    try {
        kept = pass.run(false);
    } catch (const ReportUndelivered&) {
        throw;
    } catch (const PrepError&) {
        // A refusal is said as the whole file tells it.
    }
    if (!kept) pass.run(true);
    report << pass.said();
    pass.part().commit(report, say(Message::heights_wrote, {{"file", out.string()}}));
    return pass.status();
}

}  // namespace ploskvin::prep
