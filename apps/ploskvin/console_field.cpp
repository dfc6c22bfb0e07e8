#include "ploskvin/console_field.hpp"

#include "textio/line_ends.hpp"

namespace ploskvin::run {

namespace {
// The next byte, every line end given as one line feed. The console may not have the byte
// after a carriage return yet: the read ends without waiting for it, so that the next prompt
// is not held back.
int take(textio::ByteSource& source) { return textio::fold_line_end(source, source.take()); }
}  // namespace

textio::Outcome read_field(textio::ByteSource& source, std::size_t width, std::string& field) {
    std::string taken;
    int c = take(source);
    if (c == textio::ByteSource::end) return textio::Outcome::end_of_file();
    bool record_ended = false;
    for (;;) {
        if (c == textio::ByteSource::end || c == textio::line_feed) {
            record_ended = true;
            break;
        }
        taken.push_back(static_cast<char>(c));
        if (taken.size() == width) break;
        c = take(source);
    }
    if (!record_ended) {
        // Skip the rest of the record, up to its end.
        do {
            c = take(source);
        } while (c != textio::ByteSource::end && c != textio::line_feed);
    }
    field = std::move(taken);
    return textio::Outcome::done();
}

}  // namespace ploskvin::run
