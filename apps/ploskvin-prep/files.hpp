// Whole files in memory, and how numbers and names are shown in reports.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ploskvin::prep {

// The file's bytes; throws PrepError naming the file when it cannot be read.
std::string read_whole_file(const std::filesystem::path& path);

// The shortest text that reads back to the same double ("46.0511", "inf", "nan").
std::string show_number(double value);
std::string show_number(float value);

// "1 record", "2 records".
std::string counted(std::size_t count, std::string_view thing, std::string_view things);

// Bytes between apostrophes, with those that are not printable ASCII as \xHH.
std::string show_text(std::string_view bytes);

}  // namespace ploskvin::prep
