// ploskvin-prep under bad input: no file destroyed, nothing nonsensical accepted, reading
// bounded by the work. Each case is a fault that was once there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "grid/grid.hpp"
#include "grid/points.hpp"
#include "ploskvin-prep/angles.hpp"
#include "ploskvin-prep/check_grid.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/geoid_source.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "prep_sources.hpp"
#include "run_harness.hpp"

namespace {

using namespace ploskvin::testing;
using ploskvin::prep::GeoidSource;
using ploskvin::prep::PrepError;

// The message of the PrepError that `action` throws, or "no error".
template <typename Action>
std::string error_of(Action action) {
    try {
        action();
    } catch (const PrepError& error) {
        return error.what();
    }
    return "no error";
}

#ifndef _WIN32
// ---------------------------------------------------------------------------------------
// Nothing destroyed: each case sets files up with a shell, runs the command there, and
// every file it names must hold afterwards the bytes it held before (links followed).

struct FileCase {
    std::string label;
    std::string setup;      // shell commands in the work directory
    std::string arguments;  // of ploskvin-prep
    int status;
    std::string err_part;
    std::vector<std::string> kept;       // files whose bytes must not change
    std::vector<std::string> links;      // symbolic links that must still be links
    std::vector<std::string> absent;     // names that must not exist afterwards
};

TEST(PrepFiles, NoFileIsDestroyed) {
    const std::string gtx = "src.gtx";
    const std::vector<FileCase> cases{
        {"a source named like the output's temporary file", "cp src.gtx x.part", "make-grid x.part --out x", 0, "",
         {"x.part"}, {}, {"x.part2"}},
        {"a temporary name taken by a symbolic link", "echo victim >victim && ln -s victim out.grd.part",
         "make-grid src.gtx --out out.grd", 0, "", {"victim"}, {"out.grd.part"}, {"out.grd.part2"}},
        {"a temporary name taken by a hard link", "echo victim >victim && ln victim out.grd.part",
         "make-grid src.gtx --out out.grd", 0, "", {"victim", "out.grd.part"}, {}, {"out.grd.part2"}},
        {"a dangling symbolic link as the output, without --force", "ln -s nowhere out.grd",
         "make-grid src.gtx --out out.grd", 2, "out.grd already exists (a symbolic link to a file that is not there)",
         {}, {"out.grd"}, {"nowhere", "out.grd.part"}},
        {"a pipe as the output, even with --force", "mkfifo out.grd", "make-grid src.gtx --out out.grd --force", 2,
         "a device or pipe is never replaced", {}, {}, {"out.grd.part"}},
        {"the source as the output", "", "make-grid src.gtx --out src.gtx --force", 2,
         "the same file as the input src.gtx", {"src.gtx"}, {}, {"src.gtx.part"}},
        {"the source through a symbolic link as the output", "ln -s src.gtx same.gtx",
         "make-grid src.gtx --out same.gtx --force", 2, "the same file as the input", {"src.gtx"}, {"same.gtx"}, {}},
        {"the export as the output", "printf 'A 46.1 14.5\\n' >in.csv", "convert-points in.csv in.csv --force", 2,
         "the same file as the input in.csv", {"in.csv"}, {}, {"in.csv.part"}},
        {"the export through a hard link as the output", "printf 'A 46.1 14.5\\n' >in.csv && ln in.csv out.txt",
         "convert-points in.csv out.txt --force", 2, "the same file as the input", {"in.csv", "out.txt"}, {}, {}},
        {"an export it cannot read (a folder)", "mkdir in.csv && echo old >old.txt",
         "convert-points in.csv old.txt --force", 2, "in.csv: cannot read: a folder", {"old.txt"}, {},
         {"old.txt.part"}},
        {"an export without a point", "echo Tocka >in.csv && echo old >old.txt", "convert-points in.csv old.txt --force",
         1, "no point to write: old.txt is not written", {"old.txt", "in.csv"}, {}, {"old.txt.part"}},
        {"a write refused by a file-size limit", "echo old >out.grd && ulimit -f 8",
         "make-grid src.gtx --out out.grd --force", 2, "out.grd: cannot write: File too large", {"out.grd"}, {},
         {"out.grd.part"}},
        {"a source that is a pipe", "mkfifo pipe.gtx", "make-grid pipe.gtx --out out.grd", 2,
         "pipe.gtx: cannot read: not a regular file", {}, {}, {"out.grd", "out.grd.part"}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir dir;
        write_bytes(dir / gtx, gtx_bytes(GtxLayout{}, smooth_height));
        const std::string in_dir = "cd \"" + dir.path().string() + "\" && ";
        if (!c.setup.empty()) {
            ASSERT_EQ(std::system((in_dir + c.setup).c_str()), 0);
        }
        std::map<std::string, std::string> before;
        for (const std::string& name : c.kept) before[name] = dir.get(name);
        // The limit of the setup holds for the command in the same shell.
        const std::string command = in_dir + (c.setup.find("ulimit") != std::string::npos ? c.setup + " && " : "") +
                                    "\"" PLOSKVIN_PREP_BINARY "\" " + c.arguments + " >prep.err 2>&1";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << dir.get("prep.err");
        // What the command says, on either stream.
        EXPECT_NE(dir.get("prep.err").find(c.err_part), std::string::npos) << dir.get("prep.err");
        for (const std::string& name : c.kept) EXPECT_EQ(dir.get(name), before[name]) << name;
        for (const std::string& name : c.links) EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
        for (const std::string& name : c.absent) EXPECT_FALSE(dir.has(name)) << name;
    }
}

// A report that does not reach its reader (a full disk) is no success, whatever the command found.
TEST(PrepFiles, AReportThatCannotBeWrittenIsNoSuccess) {
    WorkDir dir;
    dir.put("grid.grd", sample_grid());
    const std::string command = "cd \"" + dir.path().string() + "\" && \"" PLOSKVIN_PREP_BINARY
                                "\" check-grid grid.grd >/dev/full 2>prep.err";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_EQ(dir.get("prep.err"), "ploskvin-prep: cannot write to standard output: No space left on device\n");
}

// An input that never ends is refused before it is read, without waiting.
TEST(PrepFiles, EndlessInputsAreRefusedUnread) {
    for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
        EXPECT_NE(error_of([&] { ploskvin::prep::read_whole_file(device); }).find("not a regular file"),
                  std::string::npos);
    }
}
#endif

TEST(PrepFiles, WholeFileReadsHaveALimit) {
    WorkDir dir;
    dir.put("big.txt", std::string(1000, 'x'));
    EXPECT_EQ(ploskvin::prep::read_whole_file(dir / "big.txt", 1000).size(), 1000u);
    EXPECT_NE(error_of([&] { ploskvin::prep::read_whole_file(dir / "big.txt", 999); }).find("cannot read: larger than"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Nothing nonsensical accepted from a geoid source.

TEST(PrepSources, NonsenseHeightsAreRefusedWithReasonAndPlace) {
    const auto sea = smooth_height;
    // A GTX holding one wrong value at 46 N, 14 E (row 72, column 72 of the default layout).
    const auto one_wrong = [](double value) {
        return [value](double lat, double lon) {
            return std::abs(lat - 46) < 1e-9 && std::abs(lon - 14) < 1e-9 ? value : smooth_height(lat, lon);
        };
    };
    struct Case {
        std::string label;
        std::string bytes;    // the source, file name src.pgm or src.gtx
        bool pgm;
        std::string message;  // a part of the refusal; "" when the source is good
    };
    const auto pgm = [&](const PgmLayout& layout) {
        WorkDir scratch;
        write_pgm_of(scratch / "p.pgm", layout, sea);
        return scratch.get("p.pgm");
    };
    const std::vector<Case> cases{
        {"a good PGM", pgm({}), true, ""},
        {"offset nan", pgm({.offset = std::numeric_limits<double>::quiet_NaN()}), true, "# Offset nan"},
        {"offset inf", pgm({.offset = std::numeric_limits<double>::infinity()}), true, "# Offset inf"},
        {"offset 1e308", pgm({.offset = 1e308}), true, "1e+308 m, is beyond the geoid's range on Earth"},
        {"scale 0", pgm({.scale = 0}), true, "other than 0"},
        {"scale nan", pgm({.scale = std::numeric_limits<double>::quiet_NaN()}), true, "# Scale nan"},
        {"pixels beyond the range", pgm({.offset = 80, .scale = 0.1}), true, "is beyond the geoid's range"},
        {"a PGM of zeros in the area (a flat -108 m)", pgm({.offset = -108, .scale = 0.003, .first_row = 0, .last_row = 0}),
         true, "every height of the area is -108.000 m: no geoid is flat"},
        {"a GTX of one value", gtx_bytes(GtxLayout{}, [](double, double) { return 45.0; }), false,
         "every height of the area is 45.000 m"},
        {"a good GTX", gtx_bytes(GtxLayout{}, sea), false, ""},
        {"a GTX value of 3e38", gtx_bytes(GtxLayout{}, one_wrong(3e38)), false,
         "the height at the node 46.0000 N, 14.0000 E, 3e+38 m, is beyond the geoid's range on Earth (-110 to 90 m)"},
        {"a GTX value of -200", gtx_bytes(GtxLayout{}, one_wrong(-200)), false, "-200 m, is beyond"},
        {"a GTX value that is infinite", gtx_bytes(GtxLayout{}, one_wrong(std::numeric_limits<double>::infinity())),
         false, "inf m, is not finite"},
        {"a GTX value that is NaN", gtx_bytes(GtxLayout{}, one_wrong(std::numeric_limits<double>::quiet_NaN())), false,
         "nan m, is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir dir;
        const std::string name = c.pgm ? "src.pgm" : "src.gtx";
        dir.put(name, c.bytes);
        std::ostringstream report;
        const std::string error =
            error_of([&] { ploskvin::prep::make_grid(dir / name, dir / "out.grd", false, report); });
        if (c.message.empty()) {
            EXPECT_EQ(error, "no error");
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            EXPECT_FALSE(dir.has("out.grd"));
        }
    }
}

// A PGM header whose byte count wraps past 2^64, and headers claiming more than the file
// holds, are refused from the header alone, in bounded memory.
TEST(PrepSources, LyingHeadersAreRefused) {
    const std::string tail = "# Offset -108\n# Scale 0.003\n";
    struct Case {
        std::string label;
        std::string bytes;
        std::string message;
    };
    std::string gtx = gtx_bytes(GtxLayout{}, smooth_height);
    std::string huge_gtx = gtx.substr(0, 32);
    put_big_endian(huge_gtx, 0x7FFFFFFF, 4);
    put_big_endian(huge_gtx, 0x7FFFFFFF, 4);
    const std::vector<Case> cases{
        // 2 x 360n x (180n + 1) at n = 2^31 wraps to a small number.
        {"a PGM whose byte count wraps", "P5\n" + tail + "773094113280 386547056641\n65535\n", "not a global geoid grid"},
        {"a PGM of a width beyond 64-bit counts", "P5\n" + tail + "99999999999999999999 1\n65535\n",
         "not a global geoid grid"},
        {"a PGM claiming 0.01' spacing", "P5\n" + tail + "2160000 1080001\n65535\n", "truncated"},
        {"a GTX claiming 2^31 x 2^31 nodes", huge_gtx, "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir dir;
        dir.put(c.label.find("GTX") != std::string::npos ? "s.gtx" : "s.pgm", c.bytes);
        const std::string name = c.label.find("GTX") != std::string::npos ? "s.gtx" : "s.pgm";
        const std::string error = error_of([&] { GeoidSource::open(dir / name); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

#ifndef _WIN32
// A source far finer than the grid is read only at the rows it needs (1' nodes) or refused
// before it fills memory (off the 1' nodes).
TEST(PrepSources, FineSourcesTakeMemoryByTheWorkNotTheirSize) {
    WorkDir dir;
    // 0.0001 degree over the area and the margin: 20,001 x 40,001 nodes, 3.2 GB if it were there.
    GtxLayout fine{.first_lat = 45, .first_lon = 13, .lat_step = 0.0001, .lon_step = 0.0001, .rows = 1, .columns = 1};
    std::string bytes = gtx_bytes(fine, smooth_height).substr(0, 32);
    put_big_endian(bytes, 20001, 4);
    put_big_endian(bytes, 40001, 4);
    dir.put("fine.gtx", bytes);
    std::filesystem::resize_file(dir / "fine.gtx", 40 + 4ull * 20001 * 40001);  // sparse: zeros, 0 m
    auto grid = std::make_unique<ploskvin::grid::GridStore>();
    static_cast<ploskvin::grid::Bounds&>(*grid) = ploskvin::grid::default_area;
    const std::string error = error_of([&] { ploskvin::prep::resample(GeoidSource::open(dir / "fine.gtx"), *grid); });
    EXPECT_NE(error.find("source nodes, more than the"), std::string::npos) << error;
}
#endif

// Bounds read from a grid are refused when they are not finite, before any use.
TEST(PrepSources, BoundsThatAreNotFiniteAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ploskvin::prep::unusable_bounds(ploskvin::grid::default_area), "");
    EXPECT_NE(ploskvin::prep::unusable_bounds({nan, nan, nan, nan}).find("not all finite"), std::string::npos);
    EXPECT_NE(ploskvin::prep::unusable_bounds({45, 47, 13, std::numeric_limits<double>::infinity()}), "");
    // check-grid against a source: no floor of NaN or 1e300 made an integer (UB before).
    WorkDir dir;
    write_bytes(dir / "s.gtx", gtx_bytes(GtxLayout{}, smooth_height));
    for (const std::string bounds : {"nan nan nan nan", "1e300 1e300 1e300 1e300", "-inf 47 inf 17"}) {
        SCOPED_TRACE(bounds);
        std::ostringstream out;
        int status = -1;
        const std::string error = error_of([&] {
            status = ploskvin::prep::check_grid(bounds + "\n", dir / "s.gtx", ploskvin::prep::default_tolerance, out);
        });
        EXPECT_TRUE(status == 1 || error.find("no place on Earth") != std::string::npos) << error << out.str();
    }
}

// ---------------------------------------------------------------------------------------
// Angles: digits out of range are refused, never read as 0.

TEST(PrepAngles, NumbersOutOfRangeAreRefused) {
    const std::string many(400, '1');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    for (const std::string& text : {"46 " + many + " 04.5", "46 03 " + many, "46-03-" + many, many + " 03 04",
                                   "46 03 " + tiny, "46\xC2\xB0" "03'" + many + "\""}) {
        SCOPED_TRACE(text.substr(0, 20));
        std::string why;
        EXPECT_FALSE(ploskvin::prep::parse_angle(text, false, &why).has_value());
        EXPECT_NE(why.find("too large or too small"), std::string::npos) << why;
    }
    EXPECT_TRUE(ploskvin::prep::parse_angle("46 03 04.5", false).has_value());
}

}  // namespace
