#include "ploskvin/console_field.hpp"

namespace ploskvin::run {

namespace {
constexpr char line_feed = '\n';
constexpr char carriage_return = '\r';

// A carriage return ends a record; a line feed right after it belongs to the same end.
// Anything else begins the next record. The console may not have the next byte yet: the
// read ends without waiting for it, so that the next prompt is not held back.
void finish_carriage_return(textio::ByteSource& source) { source.drop_next_if(line_feed); }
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
