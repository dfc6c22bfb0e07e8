// The height systems heights converts between, the surfaces that join them, and the model
// files that hold the surfaces: Slovenia's national models ship beside the program.
//
//   h (D96 ellipsoidal, EPSG:4883) --SLO-VRP2016/Koper N--> SVS2010 (EPSG:8690) H = h - N
//   SVS2000 (EPSG:5779) --SLO-VTP2024 dH--> SVS2010                    H10 = H00 + dH
//   h --the program's grid N--> EGM2008                                H = h - N
//
// A conversion goes along these lines, each surface applied in turn; EGM2008 and the
// national systems have no official line between them, so none is made.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ploskvin-prep/surfaces/surface.hpp"

namespace ploskvin::prep {

enum class HeightSystem {
    ellipsoidal,  // h, D96 ellipsoidal heights (EPSG:4883)
    svs2010,      // SVS2010 normal heights, Koper (EPSG:8690): the heights to report in Slovenia
    svs2000,      // SVS2000 normal-orthometric heights, Trieste (EPSG:5779)
    egm2008,      // heights above the program's grid's geoid (EGM2008 when made from egm2008-1)
};

// --from and --to: "h", "svs2010", "svs2000", "egm2008".
std::optional<HeightSystem> height_system_named(std::string_view name);
std::string_view height_system_name(HeightSystem system);
// The column a height of the system is written in: h_ell, H_SVS2010, H_SVS2000, H_EGM2008.
std::string_view height_column_of(HeightSystem system);

// The surfaces a conversion applies.
enum class HeightModel {
    egm2008_grid,  // the program's grid file, N
    quasigeoid,    // SLO-VRP2016/Koper, N
    offsets,       // SLO-VTP2024, dH
};
// The column of the value a surface gives: N_EGM2008, N_SLO-VRP2016, dH_SLO-VTP2024.
std::string_view value_column_of(HeightModel model);

struct ConversionStep {
    HeightModel model = HeightModel::quasigeoid;
    bool add = false;  // the value is added to the height (else subtracted)
};

struct HeightConversion {
    std::array<ConversionStep, 2> steps{};
    std::size_t count = 0;
    bool uses(HeightModel model) const;
};

// The steps from one system to another, in turn; empty when there is no official way
// (EGM2008 and the national systems, or a system to itself).
std::optional<HeightConversion> conversion_between(HeightSystem from, HeightSystem to);

// The formula of a conversion in the columns' names: "H_SVS2000 = h - N_SLO-VRP2016 -
// dH_SLO-VTP2024"; `source` is the given height's symbol.
std::string conversion_formula(const HeightConversion& conversion, HeightSystem to, std::string_view source);

// The national models' names, as GURS gives them.
inline constexpr std::string_view quasigeoid_model_name = "SLO-VRP2016/Koper";
inline constexpr std::string_view offsets_model_name = "SLO-VTP2024";

// The national models' files as shipped (and as PROJ's data names them).
inline constexpr std::string_view quasigeoid_file_name = "si_gurs_SLO-VRP2016-Koper.tif";
inline constexpr std::string_view offsets_file_name = "si_gurs_SLO-VTP2024.tif";

// Where a shipped model file is looked for: beside the running program, then in its
// install's data folder (../share/ploskvin/models from the program's folder); never the
// working folder. Empty when the program's own path is unknown.
std::array<std::filesystem::path, 2> shipped_places(std::string_view file_name);
// The first of shipped_places that names a file; throws PrepError naming the places and
// `option` (--quasigeoid, --svs2000-offsets) when none does.
std::filesystem::path shipped_model(std::string_view file_name, std::string_view option);

// Inside Slovenia's area of use of the national models (surfaces::area_of_use_*, EPSG's),
// degrees, bounds included.
bool in_area_of_use(double latitude, double longitude);

// A model file read whole and taken as a surface of the kind its role needs.
struct SurfaceInUse {
    std::filesystem::path path;
    std::string sha256;  // of the file's bytes, 64 lowercase hexadecimal digits
    surfaces::Surface surface;
};

// Throws PrepError naming the file and what is wrong with it when it cannot be read or is
// no surface of the kind `model` needs.
SurfaceInUse load_surface_in_use(const std::filesystem::path& path, HeightModel model);

}  // namespace ploskvin::prep
