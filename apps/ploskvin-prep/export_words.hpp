// What the reading of exports tells, in words of the run's language, from the catalogs: why
// a row holds no point, how a file was read, why it cannot be read at all. The reading
// reports kinds; the commands that read exports word them here, each once.
#pragma once

#include <string>

#include "ploskvin-prep/exports/export_reading.hpp"

namespace ploskvin::prep {

// What stands in the way of a text being an angle ("minutes or seconds of 60 or more"); empty
// for AngleFault::none.
std::string angle_fault_of(exports::AngleFault fault);

// Why `line` (a data row left out) holds no point, without its line number.
std::string reason_of(const exports::ExportLine& line);

// How the file was read: its encoding and byte order mark ("UTF-8 (byte order mark)").
std::string form_of(const exports::FileForm& form);

// Why the file cannot be read as text.
std::string failure_of(const exports::Failure& failure);

}  // namespace ploskvin::prep
