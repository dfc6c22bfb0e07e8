// PROJ's GeoTIFF grids through libtiff, read from the bytes in memory (so that no file call
// bypasses the platform layer, and the same code runs on every system). What is taken is
// what PROJ 9.1 takes for a vertical grid: one band of floating-point values, the tie point
// and the pixel scale, the raster type (pixel-is-area moves the grid half a cell, as PROJ
// does), GDAL's nodata and GDAL's metadata (TYPE, a band's scale and offset, its
// description). What PROJ would read in a way this reading does not is refused, never taken
// half: more grids in one file, a transformation matrix, integer values, a scale or offset.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tiffio.h>

#include "ploskvin-prep/surfaces/surface.hpp"
#include "ploskvin-prep/surfaces/surface_reading.hpp"

namespace ploskvin::prep::surfaces::detail {

namespace {

// GeoTIFF's tags and keys, and GDAL's tags (libtiff knows them only as numbers).
constexpr std::uint32_t tag_model_pixel_scale = 33550;
constexpr std::uint32_t tag_model_tiepoint = 33922;
constexpr std::uint32_t tag_model_transformation = 34264;
constexpr std::uint32_t tag_geo_key_directory = 34735;
constexpr std::uint32_t tag_gdal_metadata = 42112;
constexpr std::uint32_t tag_gdal_nodata = 42113;
constexpr std::uint16_t key_model_type = 1024;
constexpr std::uint16_t model_type_geographic = 2;
constexpr std::uint16_t key_raster_type = 1025;
constexpr std::uint16_t raster_pixel_is_area = 1;

// A national surface has under a million nodes; beyond 16 million (64 MB of values) a file
// is no such surface, and its claimed size is not allocated.
constexpr std::uint64_t max_nodes = std::uint64_t{1} << 24;
// The bytes of one strip or tile decoded at a time (PROJ's own limit is about 128 MB).
constexpr std::uint64_t max_block_bytes = std::uint64_t{1} << 26;
// More grids after the first one than any file of PROJ's holds: a chain that long is damage.
constexpr int max_directories = 1000;

// The file's bytes as libtiff reads them, and whether libtiff said anything was wrong.
struct TiffMemory {
    std::string_view bytes;
    std::uint64_t position = 0;
    bool error = false;
};

tmsize_t memory_read(thandle_t handle, void* into, tmsize_t size) {
    auto& memory = *static_cast<TiffMemory*>(handle);
    if (size <= 0 || memory.position >= memory.bytes.size()) {
        return 0;
    }
    const std::uint64_t left = memory.bytes.size() - memory.position;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(size)));
    std::memcpy(into, memory.bytes.data() + memory.position, count);
    memory.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t memory_write(thandle_t, void*, tmsize_t) { return 0; }  // read only

toff_t memory_seek(thandle_t handle, toff_t offset, int whence) {
    auto& memory = *static_cast<TiffMemory*>(handle);
    // libtiff passes a step back as the unsigned form of a negative number: adding it wraps
    // as the signed sum would.
    switch (whence) {
    case SEEK_SET: memory.position = offset; break;
    case SEEK_CUR: memory.position += offset; break;
    case SEEK_END: memory.position = memory.bytes.size() + offset; break;
    default: return static_cast<toff_t>(-1);
    }
    return memory.position;
}

int memory_close(thandle_t) { return 0; }
toff_t memory_size(thandle_t handle) { return static_cast<TiffMemory*>(handle)->bytes.size(); }
int memory_map(thandle_t, void**, toff_t*) { return 0; }  // not mapped: read through memory_read
void memory_unmap(thandle_t, void*, toff_t) {}

// libtiff's words go nowhere (its own handlers write to the error stream); an error marks the
// reading as failed, a warning (such as a tag libtiff does not know) changes nothing.
int on_tiff_error(TIFF*, void* user_data, const char*, const char*, va_list) {
    static_cast<TiffMemory*>(user_data)->error = true;
    return 1;
}
int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// A tag's array of values of `type`, as libtiff holds it; empty when the file has none.
// `ok` turns false when the tag is there with another type or form.
template <class T>
std::optional<std::pair<const T*, std::uint32_t>> array_tag(TIFF* tiff, std::uint32_t tag, TIFFDataType type, bool& ok) {
    const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
    if (field == nullptr) {
        return std::nullopt;
    }
    if (TIFFFieldDataType(field) != type || !TIFFFieldPassCount(field)) {
        ok = false;
        return std::nullopt;
    }
    T* values = nullptr;
    std::uint32_t count = 0;
    // The count is a uint16_t for the tags libtiff knows, a uint32_t for the ones it takes
    // on reading (all the tags read here); reading it with the wrong width would be wrong.
    if (TIFFFieldSetGetCountSize(field) == 2) {
        std::uint16_t count16 = 0;
        if (TIFFGetField(tiff, tag, &count16, &values) != 1) {
            return std::nullopt;
        }
        count = count16;
    } else if (TIFFFieldSetGetCountSize(field) == 4) {
        if (TIFFGetField(tiff, tag, &count, &values) != 1) {
            return std::nullopt;
        }
    } else {
        ok = false;
        return std::nullopt;
    }
    if (values == nullptr) {
        return std::nullopt;
    }
    return std::pair<const T*, std::uint32_t>{values, count};
}

// A text tag; empty when the file has none or it is not text.
std::string_view text_tag(TIFF* tiff, std::uint32_t tag) {
    const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
    if (field == nullptr || TIFFFieldDataType(field) != TIFF_ASCII) {
        return {};
    }
    const char* text = nullptr;
    if (TIFFFieldPassCount(field)) {
        bool ok = true;
        const auto chars = array_tag<char>(tiff, tag, TIFF_ASCII, ok);
        if (!chars) {
            return {};
        }
        // The count takes in the closing NUL, when the file has it.
        const std::string_view held(chars->first, chars->second);
        return held.substr(0, held.find('\0'));
    }
    if (TIFFGetField(tiff, tag, &text) != 1 || text == nullptr) {
        return {};
    }
    return text;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A number written in the "C" way, the whole text; empty when it is not one.
std::optional<double> number(std::string_view text) {
    text = trimmed(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// An attribute's value in an XML start tag (`name="value"`); empty when absent.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
    std::size_t from = 0;
    while ((from = tag.find(name, from)) != std::string_view::npos) {
        const std::size_t after = from + name.size();
        const bool starts_word = from == 0 || tag[from - 1] == ' ' || tag[from - 1] == '\t' || tag[from - 1] == '\n';
        if (starts_word && tag.substr(after).starts_with("=\"")) {
            const std::size_t value_start = after + 2;
            const std::size_t value_end = tag.find('"', value_start);
            if (value_end == std::string_view::npos) {
                return std::nullopt;
            }
            return tag.substr(value_start, value_end - value_start);
        }
        from = after;
    }
    return std::nullopt;
}

// What GDAL's metadata says that matters here.
struct GdalMetadata {
    std::string_view type;  // TYPE, for the whole file
    bool readable = true;   // false: a band scaled or offset, or a band described as another thing
};

// GDAL's metadata: <GDALMetadata><Item name="..." [sample="0"] [role="..."]>value</Item>...
// (read item by item, as PROJ reads it).
GdalMetadata read_gdal_metadata(std::string_view xml) {
    GdalMetadata metadata;
    std::size_t at = 0;
    while ((at = xml.find("<Item ", at)) != std::string_view::npos) {
        const std::size_t tag_end = xml.find('>', at);
        if (tag_end == std::string_view::npos) {
            break;
        }
        const std::size_t value_end = xml.find('<', tag_end);
        if (value_end == std::string_view::npos) {
            break;
        }
        const std::string_view tag = xml.substr(at, tag_end - at);
        const std::string_view value = xml.substr(tag_end + 1, value_end - tag_end - 1);
        at = value_end;
        const auto name = attribute(tag, "name");
        const auto sample = attribute(tag, "sample");
        const auto role = attribute(tag, "role");
        if (!name) {
            continue;
        }
        if (!sample && *name == "TYPE") {
            metadata.type = value;
        }
        // PROJ applies a band's scale and offset to its values; this reading does not, so a
        // file that needs them is refused (an offset of 0 and a scale of 1 change nothing).
        if (role && (*role == "offset" || *role == "scale")) {
            const auto given = number(value);
            const double neutral = *role == "offset" ? 0.0 : 1.0;
            if (!given || *given != neutral) {
                metadata.readable = false;
            }
        }
        // PROJ takes the band described as the geoid's or the offsets, and refuses a file whose
        // one band is described as anything else.
        if (*name == "DESCRIPTION" && sample && *sample == "0" && !value.empty() && value != "geoid_undulation" &&
            value != "vertical_offset") {
            metadata.readable = false;
        }
    }
    return metadata;
}

std::optional<SurfaceKind> kind_of_type(std::string_view type) {
    if (type == "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL") {
        return SurfaceKind::geographic_to_vertical;
    }
    if (type == "VERTICAL_OFFSET_VERTICAL_TO_VERTICAL") {
        return SurfaceKind::vertical_to_vertical;
    }
    return std::nullopt;
}

// Whether a directory holds a grid (not a reduced image, nor a mask), as PROJ tells it.
bool holds_grid(TIFF* tiff) {
    std::uint32_t subfile_type = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SUBFILETYPE, &subfile_type);
    return subfile_type == 0 || subfile_type == FILETYPE_PAGE;
}

// The grid's place: its north-west node (or its north-west cell's corner), the steps, and
// how its rows run.
struct Placing {
    double west = 0;
    double north = 0;  // the tie point's latitude: the northern nodes, or the southern ones when bottom-up
    double step_longitude = 0;
    double step_latitude = 0;  // negative: the first row is the southern one
    bool pixel_is_area = false;
};

// PROJ's reading of the placing: a tie point of the raster's (0, 0) and the pixel scale; the
// raster type from the GeoTIFF keys, which must say geographic when they say a model type.
std::optional<Placing> read_placing(TIFF* tiff) {
    bool ok = true;
    if (TIFFFindField(tiff, tag_model_transformation, TIFF_ANY) != nullptr) {
        return std::nullopt;  // a matrix instead of tie point and scale: not read here
    }
    const auto scale = array_tag<double>(tiff, tag_model_pixel_scale, TIFF_DOUBLE, ok);
    const auto tiepoint = array_tag<double>(tiff, tag_model_tiepoint, TIFF_DOUBLE, ok);
    if (!ok || !scale || !tiepoint || scale->second != 3 || tiepoint->second != 6) {
        return std::nullopt;
    }
    Placing placing;
    const double* s = scale->first;
    const double* t = tiepoint->first;
    placing.step_longitude = s[0];
    placing.step_latitude = s[1];
    placing.west = t[3] - t[0] * s[0];
    placing.north = t[4] + t[1] * s[1];
    const auto keys = array_tag<std::uint16_t>(tiff, tag_geo_key_directory, TIFF_SHORT, ok);
    if (!ok) {
        return std::nullopt;
    }
    if (keys) {
        const std::uint16_t* k = keys->first;
        const std::uint32_t count = keys->second;
        if (count < 4 || count % 4 != 0 || k[0] != 1) {
            return std::nullopt;
        }
        for (std::uint32_t i = 4; i + 3 < count; i += 4) {
            if (k[i] == key_model_type && k[i + 3] != model_type_geographic) {
                return std::nullopt;  // a projected grid (or another model): not a grid of latitudes and longitudes
            }
            if (k[i] == key_raster_type && k[i + 3] == raster_pixel_is_area) {
                placing.pixel_is_area = true;
            }
        }
    }
    // The values stand for the cells' centres, PROJ's nodes: half a cell in from the corner.
    if (placing.pixel_is_area) {
        placing.west += 0.5 * placing.step_longitude;
        placing.north -= 0.5 * placing.step_latitude;
    }
    return placing;
}

// The grid's nodes in degrees, south first, as PROJ bounds them; empty when they are no grid
// of latitudes and longitudes.
std::optional<SurfaceNodes> place_nodes(const Placing& placing, std::uint32_t width, std::uint32_t height) {
    SurfaceNodes nodes;
    nodes.columns = width;
    nodes.rows = height;
    nodes.west = placing.west;
    nodes.step_longitude = placing.step_longitude;
    nodes.step_latitude = std::fabs(placing.step_latitude);
    const double last_row = static_cast<double>(height - 1);
    // PROJ: the southern bound is the tie's latitude less the steps (north-up), and the tie's
    // latitude is the northern bound; bottom-up, the two swap.
    const double other = placing.north - placing.step_latitude * last_row;
    if (placing.step_latitude > 0) {
        nodes.south = other;
        nodes.stated_north = placing.north;
    } else {
        nodes.south = placing.north;
        nodes.stated_north = other;
    }
    const double east = nodes.east();
    const double north = nodes.north();
    const bool geographic = std::isfinite(nodes.west) && std::isfinite(east) && std::isfinite(nodes.south) &&
                            std::isfinite(north) && nodes.step_longitude > 0 && nodes.step_latitude > 0 &&
                            nodes.west >= -360.0 && east <= 360.0 && nodes.south >= -90.0 && north <= 90.0 &&
                            nodes.west < east && nodes.south < north;
    if (!geographic) {
        return std::nullopt;
    }
    return nodes;
}

// The grid's values, rows from the south (`bottom_up`: the file's first row is the southern
// one), strip by strip or tile by tile; empty, or what is wrong with them.
std::optional<SurfaceFaultKind> read_values(TIFF* t, const TiffMemory& memory, std::uint32_t width,
                                            std::uint32_t height, std::uint16_t bits, bool bottom_up,
                                            std::vector<float>& values) {
    const std::string_view bytes = memory.bytes;
    // A block is block_width x block_height values (a strip is as wide as the grid), the last
    // ones cut at the grid's edges.
    const bool tiled = TIFFIsTiled(t) != 0;
    std::uint32_t block_width = width;
    std::uint32_t block_height = 0;
    if (tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &block_width);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &block_height);
    } else {
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &block_height);
        block_height = std::min(block_height, height);
    }
    const std::uint64_t value_bytes = bits / 8;
    const std::uint64_t block_bytes = std::uint64_t{block_width} * block_height * value_bytes;
    if (block_width == 0 || block_height == 0 || block_bytes > max_block_bytes ||
        block_bytes != static_cast<std::uint64_t>(tiled ? TIFFTileSize64(t) : TIFFStripSize64(t))) {
        return SurfaceFaultKind::tiff_unsupported;
    }
    const std::uint32_t blocks_across = (width + block_width - 1) / block_width;
    const std::uint32_t blocks_down = (height + block_height - 1) / block_height;
    const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    if (std::uint64_t{blocks_across} * blocks_down != blocks) {
        return SurfaceFaultKind::tiff_unreadable;
    }
    values.resize(std::size_t{width} * height);
    std::vector<unsigned char> block(static_cast<std::size_t>(block_bytes));
    for (std::uint32_t b = 0; b < blocks; ++b) {
        int offset_error = 0;
        int count_error = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(t, b, &offset_error);
        const std::uint64_t count = TIFFGetStrileByteCountWithErr(t, b, &count_error);
        // A block with no bytes would be decoded as zeros (libtiff takes it as left out).
        if (offset_error != 0 || count_error != 0 || count == 0) {
            return SurfaceFaultKind::tiff_unreadable;
        }
        if (offset > bytes.size() || count > bytes.size() - offset) {
            return SurfaceFaultKind::cut;
        }
        const tmsize_t got = tiled ? TIFFReadEncodedTile(t, b, block.data(), static_cast<tmsize_t>(block_bytes))
                                   : TIFFReadEncodedStrip(t, b, block.data(), static_cast<tmsize_t>(block_bytes));
        if (got < 0 || memory.error) {
            return SurfaceFaultKind::tiff_unreadable;
        }
        const std::uint32_t first_column = (b % blocks_across) * block_width;
        const std::uint32_t first_row = (b / blocks_across) * block_height;
        const std::uint32_t columns = std::min(block_width, width - first_column);
        const std::uint32_t rows = std::min(block_height, height - first_row);
        // A strip decodes to its rows only (the last one may be short): all of them must be there.
        if (static_cast<std::uint64_t>(got) < ((std::uint64_t{rows} - 1) * block_width + columns) * value_bytes) {
            return SurfaceFaultKind::tiff_unreadable;
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t tiff_row = first_row + r;
            const std::size_t row_from_south = bottom_up ? tiff_row : height - 1 - tiff_row;
            float* into = values.data() + row_from_south * width + first_column;
            const unsigned char* from = block.data() + std::size_t{r} * block_width * value_bytes;
            for (std::uint32_t c = 0; c < columns; ++c) {
                if (bits == 32) {
                    std::memcpy(&into[c], from + std::size_t{c} * 4, 4);
                } else {
                    double value = 0;
                    std::memcpy(&value, from + std::size_t{c} * 8, 8);
                    into[c] = static_cast<float>(value);  // PROJ holds every value as a float
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

SurfaceRead read_geotiff(std::string_view bytes, SurfaceKind expected) {
    // Handlers that libtiff calls when a handle has none of its own (before one exists, in
    // places that name none): it writes to the error stream otherwise.
    static const bool silenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)silenced;

    TiffMemory memory{bytes};
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return refused(SurfaceFaultKind::tiff_unreadable);
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_tiff_error, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_tiff_warning, &memory);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(max_block_bytes));
    // "m": never mapped, read through memory_read.
    const TiffHandle tiff(TIFFClientOpenExt("surface", "rm", &memory, memory_read, memory_write, memory_seek,
                                            memory_close, memory_size, memory_map, memory_unmap, options.get()));
    if (!tiff || memory.error) {
        return refused(SurfaceFaultKind::tiff_unreadable);
    }
    TIFF* t = tiff.get();

    // One band of 32- or 64-bit floating-point values, in a form both builds decode alike.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 0;
    std::uint16_t bits = 0;
    std::uint16_t sample_format = 0;
    std::uint16_t compression = 0;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &sample_format);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool floats = sample_format == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 64);
    const bool decoded_alike = compression == COMPRESSION_NONE || compression == COMPRESSION_LZW ||
                               compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
    if (width < 2 || height < 2 || std::uint64_t{width} * height > max_nodes || samples != 1 || !floats ||
        !decoded_alike || photometric != PHOTOMETRIC_MINISBLACK || !holds_grid(t)) {
        return refused(SurfaceFaultKind::tiff_unsupported);
    }

    const GdalMetadata metadata = read_gdal_metadata(text_tag(t, tag_gdal_metadata));
    if (!metadata.readable) {
        return refused(SurfaceFaultKind::tiff_unsupported);
    }
    // The TYPE says what the values are; a grid without one is taken as what was asked for.
    if (!metadata.type.empty() && kind_of_type(metadata.type) != expected) {
        return refused(SurfaceFaultKind::wrong_kind, 0, shown_text(metadata.type));
    }
    std::optional<float> nodata;
    if (const std::string_view text = text_tag(t, tag_gdal_nodata); !text.empty()) {
        const auto value = number(text);
        if (!value) {
            return refused(SurfaceFaultKind::tiff_unsupported);  // no telling which value marks a hole
        }
        nodata = static_cast<float>(*value);  // compared as a float, as PROJ compares it
    }
    const auto placing = read_placing(t);
    if (!placing) {
        return refused(SurfaceFaultKind::tiff_unsupported);
    }
    auto nodes = place_nodes(*placing, width, height);
    if (!nodes) {
        return refused(SurfaceFaultKind::tiff_unsupported);
    }

    if (const auto fault = read_values(t, memory, width, height, bits, placing->step_latitude < 0, nodes->values)) {
        return refused(*fault);
    }

    // The texts, before another directory replaces them.
    SurfaceSource source;
    source.format = SurfaceFormat::geotiff;
    source.type = shown_text(metadata.type);
    source.description = shown_text(text_tag(t, TIFFTAG_IMAGEDESCRIPTION));
    source.copyright = shown_text(text_tag(t, TIFFTAG_COPYRIGHT));
    source.pixel_is_area = placing->pixel_is_area;

    // Another grid in the same file (PROJ would take it as a finer grid inside this one) is
    // not read here; reduced images and masks are left aside, as PROJ leaves them.
    for (int directory = 0; !TIFFLastDirectory(t); ++directory) {
        if (directory == max_directories || !TIFFReadDirectory(t) || memory.error) {
            return refused(SurfaceFaultKind::tiff_unreadable);
        }
        if (holds_grid(t)) {
            return refused(SurfaceFaultKind::tiff_unsupported);
        }
    }

    return checked_surface(expected, std::move(*nodes), nodata, std::move(source));
}

}  // namespace ploskvin::prep::surfaces::detail
