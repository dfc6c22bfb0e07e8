/*
 * Defines how heights in one system become heights in another, as up to two steps that each add or
 * subtract a model's value, and finds and loads the model files behind those steps.
 * `conversion_between` chooses the steps, and `conversion_formula` writes them out using the same
 * column names as the rest of the file. `shipped_model` looks for a model file around the running
 * program, and `load_surface_in_use` reads a surface file, keeps its hash and turns a reading
 * fault into a worded `PrepError`. The tables here are switches or chains of ifs, so a new height
 * system or model has to be entered in each one that concerns it.
 */
#include "ploskvin-prep/height_systems.hpp"

#include <utility>

#include "platform/platform.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "ploskvin-prep/program_n.hpp"

namespace ploskvin::prep {

// The match is exact and case-sensitive: "SVS2010" or an empty name gives `nullopt`. The spellings
// must stay the same as in `height_system_name`, so that a name goes both ways.
std::optional<HeightSystem> height_system_named(std::string_view name) {
    if (name == "h") return HeightSystem::ellipsoidal;
    if (name == "svs2010") return HeightSystem::svs2010;
    if (name == "svs2000") return HeightSystem::svs2000;
    if (name == "egm2008") return HeightSystem::egm2008;
    return std::nullopt;
}

// The switch has no default, so a compiler that checks enum switches can point out a system
// without a case; the return after it serves values outside the enumeration. The switches below
// are built alike.
std::string_view height_system_name(HeightSystem system) {
    switch (system) {
        case HeightSystem::ellipsoidal: return "h";
        case HeightSystem::svs2010: return "svs2010";
        case HeightSystem::svs2000: return "svs2000";
        case HeightSystem::egm2008: return "egm2008";
    }
    return "h";
}

std::string_view height_column_of(HeightSystem system) {
    switch (system) {
        case HeightSystem::ellipsoidal: return "h_ell";
        case HeightSystem::svs2010: return "H_SVS2010";
        case HeightSystem::svs2000: return "H_SVS2000";
        case HeightSystem::egm2008: return "H_EGM2008";
    }
    return "h_ell";
}

// These names also stand in the formulas, after the sign of each step.
std::string_view value_column_of(HeightModel model) {
    switch (model) {
        case HeightModel::egm2008_grid: return "N_EGM2008";
        case HeightModel::quasigeoid: return "N_SLO-VRP2016";
        case HeightModel::offsets: return "dH_SLO-VTP2024";
    }
    return "N_EGM2008";
}

// Looks only at the first `count` steps. The unused second slot of a one-step conversion holds a
// default step, whose model must not be taken for one in use.
bool HeightConversion::uses(HeightModel model) const {
    for (std::size_t k = 0; k < count; ++k) {
        if (steps[k].model == model) return true;
    }
    return false;
}

// Gives the steps in the order to apply them. Eight pairs have an entry; `nullopt` comes back for
// equal systems and for a pair of egm2008 with either svs system, so callers must handle it.
std::optional<HeightConversion> conversion_between(HeightSystem from, HeightSystem to) {
    using S = HeightSystem;
    using M = HeightModel;
    const auto one = [](M model, bool add) { return HeightConversion{{ConversionStep{model, add}, ConversionStep{}}, 1}; };
    const auto two = [](ConversionStep first, ConversionStep second) { return HeightConversion{{first, second}, 2}; };
    // H = h - N; H(SVS2010) = H(SVS2000) + dH: each line walked either way.
    if (from == S::ellipsoidal && to == S::svs2010) return one(M::quasigeoid, false);
    if (from == S::svs2010 && to == S::ellipsoidal) return one(M::quasigeoid, true);
    if (from == S::svs2000 && to == S::svs2010) return one(M::offsets, true);
    if (from == S::svs2010 && to == S::svs2000) return one(M::offsets, false);
    // Goes by way of SVS2010: with h = 350, N = 47 and dH = 0.25, 350 - 47 = 303 is the SVS2010
    // height and 303 - 0.25 = 302.75 the SVS2000 one. The next line undoes this in reverse order
    // with opposite signs: 302.75 + 0.25 + 47 = 350.
    if (from == S::ellipsoidal && to == S::svs2000) return two({M::quasigeoid, false}, {M::offsets, false});
    if (from == S::svs2000 && to == S::ellipsoidal) return two({M::offsets, true}, {M::quasigeoid, true});
    if (from == S::ellipsoidal && to == S::egm2008) return one(M::egm2008_grid, false);
    if (from == S::egm2008 && to == S::ellipsoidal) return one(M::egm2008_grid, true);
    return std::nullopt;
}

// From ellipsoidal to svs2000 with the source "h_ell" this gives "H_SVS2000 = h_ell -
// N_SLO-VRP2016 - dH_SLO-VTP2024". `source` is put in as the caller words it.
std::string conversion_formula(const HeightConversion& conversion, HeightSystem to, std::string_view source) {
    std::string formula(height_column_of(to));
    formula += " = ";
    formula += source;
    for (std::size_t k = 0; k < conversion.count; ++k) {
        formula += conversion.steps[k].add ? " + " : " - ";
        formula += value_column_of(conversion.steps[k].model);
    }
    return formula;
}

// For a program in /opt/p/bin the places are /opt/p/bin itself and
// /opt/p/bin/../share/ploskvin/models, in order of preference. When the program's own path is
// unknown, both are empty paths.
std::array<std::filesystem::path, 2> shipped_places(std::string_view file_name) {
    const std::filesystem::path program = platform::executable_path();
    if (program.empty()) return {};
    const std::filesystem::path folder = program.parent_path();
    const std::filesystem::path name{std::string(file_name)};
    return {folder / name, folder / ".." / "share" / "ploskvin" / "models" / name};
}

std::filesystem::path shipped_model(std::string_view file_name, std::string_view option) {
    const std::array<std::filesystem::path, 2> places = shipped_places(file_name);
    for (const std::filesystem::path& place : places) {
        // The first regular file wins, so a model beside the program goes before an installed one.
        // A folder with the model's name is passed over.
        if (!place.empty() && platform::path_status(place).kind == platform::FileKind::regular) return place;
    }
    // Both places are empty together, so testing one is enough. This comes before the other
    // message, which would have no folders to name.
    if (places[0].empty()) {
        throw PrepError(say(Message::heights_model_no_program_path, {{"file", file_name}, {"option", option}}));
    }
    throw PrepError(say(Message::heights_model_not_shipped, {{"file", file_name},
                                                             {"beside", places[0].parent_path().string()},
                                                             {"installed", places[1].parent_path().string()},
                                                             {"option", option}}));
}

// The edges belong to the area, and a NaN coordinate is outside it. The longitude is compared as
// given, not brought into a turn first.
bool in_area_of_use(double latitude, double longitude) {
    using namespace surfaces;
    return latitude >= area_of_use_south && latitude <= area_of_use_north && longitude >= area_of_use_west &&
           longitude <= area_of_use_east;
}

namespace {

// The general wording for each kind of fault; `load_surface_in_use` replaces two of them when the
// fault carries a node or a line.
Message fault_message(surfaces::SurfaceFaultKind kind) {
    using K = surfaces::SurfaceFaultKind;
    switch (kind) {
        case K::unknown_format: return Message::heights_surface_unknown_format;
        case K::tiff_unreadable: return Message::heights_surface_tiff_unreadable;
        case K::tiff_unsupported: return Message::heights_surface_tiff_unsupported;
        case K::wrong_kind: return Message::heights_surface_wrong_kind;
        case K::nodata: return Message::heights_surface_nodata;
        case K::xyz_bad_line: return Message::heights_surface_xyz_bad_line;
        case K::xyz_irregular: return Message::heights_surface_xyz_irregular;
        case K::xyz_missing_node: return Message::heights_surface_xyz_missing_node;
        case K::cut: return Message::heights_surface_cut;
        case K::outside_area: return Message::heights_surface_outside_area;
    }
    return Message::heights_surface_unknown_format;
}

}  // namespace

SurfaceInUse load_surface_in_use(const std::filesystem::path& path, HeightModel model) {
    const std::string bytes = read_whole_file(path);
    // Offsets lead from one height system to another, while the other models lead from ellipsoidal
    // heights to a height system; the reader is told which kind to expect.
    const surfaces::SurfaceKind kind = model == HeightModel::offsets
                                           ? surfaces::SurfaceKind::vertical_to_vertical
                                           : surfaces::SurfaceKind::geographic_to_vertical;
    surfaces::SurfaceRead read = surfaces::read_surface(bytes, kind);
    if (!read.surface) {
        const surfaces::SurfaceFault fault = read.fault.value_or(surfaces::SurfaceFault{});
        // A fault without a node leaves both texts empty. All the values are handed to `say`
        // whichever message is chosen.
        const std::string latitude = fault.node ? show_degrees(fault.node->latitude) : std::string();
        const std::string longitude = fault.node ? show_degrees(fault.node->longitude) : std::string();
        Message message = fault_message(fault.kind);
        // With the node known, the message can say where the gap is.
        if (fault.kind == surfaces::SurfaceFaultKind::xyz_missing_node && fault.node) {
            message = Message::heights_surface_xyz_node_missing;
        }
        // A line number above 0 selects the wording for a cut xyz file; otherwise the general one
        // stays.
        if (fault.kind == surfaces::SurfaceFaultKind::cut && fault.line > 0) message = Message::heights_surface_xyz_cut;
        const std::string what = say(message, {{"line", std::to_string(fault.line)},
                                               {"found", fault.found},
                                               {"latitude", latitude},
                                               {"longitude", longitude}});
        throw PrepError(say(model == HeightModel::offsets ? Message::heights_offsets_refused
                                                          : Message::heights_quasigeoid_refused,
                            {{"file", path.string()}, {"what", what}}));
    }
    // The hash is taken from the very bytes that were parsed, so it identifies the surface in use
    // even if the file changes on disk later.
    return SurfaceInUse{path, sha256_hex(bytes), std::move(*read.surface)};
}

}  // namespace ploskvin::prep
