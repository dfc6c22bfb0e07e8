#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "ploskvin/console_field.hpp"
#include "system_pipe.hpp"

namespace {

using ploskvin::run::read_field;
using ploskvin::run::whole_record;
using ploskvin::textio::ByteSource;
using ploskvin::textio::Status;

struct FieldCase {
    const char* label;
    std::string input;
    std::size_t width;
    std::vector<std::string> fields;  // successive reads until the end of the input
};

// Reads fields until the end of the input and returns what each read gave.
std::vector<std::string> read_all(const std::string& input, std::size_t width) {
    ByteSource source{std::span<const char>(input.data(), input.size())};
    std::vector<std::string> fields;
    for (;;) {
        std::string field = "unchanged";
        const auto outcome = read_field(source, width, field);
        if (outcome.status == Status::end_of_file) {
            EXPECT_EQ(field, "unchanged") << "the end of the input leaves the field alone";
            EXPECT_EQ(outcome.reason(), "End of file");
            return fields;
        }
        EXPECT_EQ(outcome.status, Status::done);
        fields.push_back(field);
    }
}

TEST(ConsoleField, RecordsEndAtLineFeedCarriageReturnOrThePair) {
    const std::vector<FieldCase> cases = {
        {"line feeds", "2\nab\ncd\n", 1, {"2", "a", "c"}},
        {"pairs", "2\r\nab\r\ncd\r\n", 1, {"2", "a", "c"}},
        {"carriage returns alone", "2\rab\rcd\r", 1, {"2", "a", "c"}},
        {"carriage return then empty line", "\r\r\n", 1, {"", ""}},
        {"empty lines", "\n\n", 1, {"", ""}},
        {"last line without line end", "12\nxyz", 1, {"1", "x"}},
        {"full field then carriage return", "12\r34\r", 1, {"1", "3"}},
        {"names taken whole", "tocke.txt\r\n izhod dat.txt  \nC:\\a\tb\n", whole_record,
         {"tocke.txt", " izhod dat.txt  ", "C:\\a\tb"}},
        {"empty name line", "\n\r\n", whole_record, {"", ""}},
        {"quotes and commas are bytes", "'a,b\";c\n", whole_record, {"'a,b\";c"}},
        {"long line then next", std::string(500, 'x') + "\ny\n", whole_record, {std::string(500, 'x'), "y"}},
        {"width 20 skips the rest", "abcdefghijklmnopqrstuvwxyz\nnext\n", 20, {"abcdefghijklmnopqrst", "next"}},
        {"no input at all", "", 1, {}},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(read_all(c.input, c.width), c.fields) << c.label;
    }
}

// A console that delivers a record's carriage return before what follows it: the read ends
// at the carriage return without waiting, and a line feed that comes later still belongs
// to that record end.
TEST(ConsoleField, CarriageReturnDoesNotWaitForWhatFollows) {
    struct LateCase {
        const char* label;
        std::string first;  // at hand when the first field is read
        std::string later;  // delivered after it
        std::vector<std::string> fields;
    };
    const std::vector<LateCase> cases = {
        {"line feed comes later", "t.txt\r", "\nr.txt\n", {"t.txt", "r.txt"}},
        {"next record comes later", "t.txt\r", "r.txt\r\n", {"t.txt", "r.txt"}},
        {"empty record comes later", "t.txt\r", "\r\n", {"t.txt", ""}},
        {"nothing comes", "t.txt\r", "", {"t.txt"}},
    };
    for (const LateCase& c : cases) {
        const ploskvin::testing::SystemPipe pipe = ploskvin::testing::make_pipe();
        ByteSource source(pipe.read_end, 1);
#ifndef _WIN32
        // A read that waited for the later bytes would wait for ever: end the test instead.
        ::alarm(10);
#endif
        ASSERT_FALSE(ploskvin::platform::write_all(pipe.write_end, c.first.data(), c.first.size()));
        std::vector<std::string> fields(1);
        EXPECT_EQ(read_field(source, whole_record, fields[0]).status, Status::done) << c.label;
        if (!c.later.empty()) {
            ASSERT_FALSE(ploskvin::platform::write_all(pipe.write_end, c.later.data(), c.later.size()));
        }
        (void)ploskvin::platform::close_file(pipe.write_end);
        for (std::string field; read_field(source, whole_record, field).status == Status::done;) {
            fields.push_back(field);
        }
#ifndef _WIN32
        ::alarm(0);
#endif
        EXPECT_EQ(fields, c.fields) << c.label;
        (void)ploskvin::platform::close_file(pipe.read_end);
    }
}

}  // namespace
