#include "run/console_field.hpp"

namespace ploskvin::run {

namespace {
constexpr int line_feed = '\n';
constexpr int carriage_return = '\r';

// A carriage return ends a record; a line feed right after it belongs to the same end.
void finish_carriage_return(textio::ByteSource& source) {
    const int next = source.take();
    // Anything else begins the next record; the end of the input is met again anyway.
    if (next != line_feed && next != textio::ByteSource::end) source.untake();
}
}  // namespace

textio::Outcome read_field(textio::ByteSource& source, std::size_t width, std::string& field) {
    std::string taken;
    int c = source.take();
    if (c == textio::ByteSource::end) return textio::Outcome::end_of_file();
    bool record_ended = false;
    for (;;) {
        if (c == textio::ByteSource::end) {
            record_ended = true;
            break;
        }
        if (c == line_feed) {
            record_ended = true;
            break;
        }
        if (c == carriage_return) {
            finish_carriage_return(source);
            record_ended = true;
            break;
        }
        taken.push_back(static_cast<char>(c));
        if (taken.size() == width) break;
        c = source.take();
    }
    if (!record_ended) {
        // Skip the rest of the record, up to its end.
        for (;;) {
            c = source.take();
            if (c == textio::ByteSource::end || c == line_feed) break;
            if (c == carriage_return) {
                finish_carriage_return(source);
                break;
            }
        }
    }
    field = std::move(taken);
    return textio::Outcome::done();
}

}  // namespace ploskvin::run
