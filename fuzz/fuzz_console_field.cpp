// Fuzz target: the console answers, read record by record as character fields until the
// input ends. The first byte chooses the field width (1, as the menu answer; the whole
// record, as a file name; or a small width); the rest is the console input.
//
// Checked against records split here independently: a record ends at a line feed, at a
// carriage return, or at both together; a last line without its end is a record too. Each
// read gives the first bytes of its record up to the width, the next read starts at the next
// record, and the end of the input is met exactly after the last record, leaving the field
// as it was.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "ploskvin/console_field.hpp"
#include "textio/byte_source.hpp"

namespace {

using ploskvin::fuzz::check;

std::vector<std::string> records(std::string_view bytes) {
    std::vector<std::string> result;
    std::string current;
    bool open = false;  // bytes of a record without its end yet
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r') {
            result.push_back(current);
            current.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            continue;
        }
        current += c;
        open = true;
    }
    if (open) result.push_back(current);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::size_t widths[] = {1, ploskvin::run::whole_record, 1, ploskvin::run::whole_record, 2, 5, 18, 20};
    const std::size_t width = widths[data[0] % std::size(widths)];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::vector<std::string> expected = records(bytes);
    ploskvin::textio::ByteSource source(std::span<const char>(bytes.data(), bytes.size()));
    for (std::size_t k = 0; k <= expected.size(); ++k) {
        std::string field = "\x01untouched";
        const ploskvin::textio::Outcome outcome = ploskvin::run::read_field(source, width, field);
        if (k == expected.size()) {
            check(outcome.status == ploskvin::textio::Status::end_of_file,
                  "a read after the last record did not meet the end of the input");
            check(outcome.reason() == "End of file", "end of the input with reason " + outcome.reason());
            check(field == "\x01untouched", "the end of the input changed the field");
            break;
        }
        check(outcome.ok(), "record " + std::to_string(k + 1) + " not read: " + outcome.reason());
        const std::string want = expected[k].substr(0, width);
        check(field == want, "record " + std::to_string(k + 1) + " read as '" + field + "', expected '" + want + "'");
    }
    return 0;
}
