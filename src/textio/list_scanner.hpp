// The scanner of free-format input: it takes the bytes of a source one at a time and gives
// the values of a list as tokens, each with the separator after it taken. What the values
// are given to is the list rules' business (freeformat.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/byte_source.hpp"
#include "textio/list_item.hpp"
#include "textio/number_text.hpp"
#include "textio/outcome.hpp"

namespace ploskvin::textio {

struct Token {
    enum class Kind {
        number,       // a number for a double item
        text,         // a text for a text item
        null,         // a null value: the items it stands for keep their content
        slash,        // a slash has ended the list: this item and the later ones receive nothing
        record_end,   // the read ends at the start of the next record
        end_of_file,  // the file ends where the read needs more
        fault,        // the bytes break a rule: the read fails
    };
    using Fault = ReadFault;  // the faults a value can show itself (not those of the list rules)

    Kind kind = Kind::null;
    Fault fault = Fault::none;
    int repeat = 1;              // the items the value stands for: its repeat count, or 1
    double number = 0.0;         // a number
    std::string_view text;       // a text, whole, as it reads (valid until the next token)
    std::uint64_t first_byte = 0;  // source offset of its first byte (its repeat count's, if any)
    std::uint64_t end_byte = 0;    // source offset just past its last byte; its separator is not part of it
};

inline constexpr int repeat_count_limit = 200000000;

class ListScanner {
public:
    // Scans `source` from the start of a record; `text_room` keeps the collected value texts.
    ListScanner(ByteSource& source, std::string& text_room);
    ListScanner(const ListScanner&) = delete;
    ListScanner& operator=(const ListScanner&) = delete;

    // The next value, read as one for an item of the given kind: a number, a text, a null
    // value, a slash (once a slash has ended the list, again and again), the end of the file
    // or a fault.
    Token next(ListItem::Kind kind);
    // After the last item: the rest of the last record is skipped. A record end, or the end
    // of the file where it stands instead of the record's line end.
    Token finish();

    // Source offset of the first byte of the list that is neither a blank nor a line end;
    // where the file ended if there is none.
    std::uint64_t first_byte() const { return record_started_ ? record_first_byte_ : source_.consumed(); }

private:
    int take();
    void take_back(int c);
    int skip_blanks();
    void take_separator();
    bool continue_after_line_end();
    void skip_rest_of_record();
    void collect(int c) {
        if (text_size_ == text_.size()) [[unlikely]]
            grow_text();
        text_[text_size_++] = static_cast<char>(c);
    }
    void grow_text();
    void drop_text() { text_size_ = 0; }
    std::string_view collected(std::size_t from, std::size_t to) const { return {text_.data() + from, to - from}; }
    bool take_letters(std::string_view letters, int& mismatch);

    Token read_number();
    Token number_from(int c, bool may_be_repeat_count);
    Token mantissa(int c, bool may_be_repeat_count);
    Token exponent(int c, bool negative);
    Token special_value(int first);
    Token end_of_number(int c);
    Token bad_number(int failed);

    Token read_text();
    Token undelimited_text();
    Token delimited_text(int delimiter);
    Token close_text(int c);

    Token repeat_count(std::int64_t count);
    Token null_value(int c);
    Token end_of_file();
    Token fault(Token::Fault fault);

    ByteSource& source_;
    std::string& text_;
    std::size_t text_size_ = 0;  // bytes collected in text_

    int pushback_ = empty_slot;
    std::uint64_t offset_ = 0;           // source offset of the byte last taken
    std::uint64_t pushback_offset_ = 0;  // and of the byte taken back
    bool line_end_ = false;      // the last byte taken was a line end or the end of the file
    bool list_ended_ = false;    // a slash has ended the list
    bool comma_ = false;         // the last separator taken was a comma or a semicolon
    bool record_started_ = false;
    std::uint64_t record_first_byte_ = 0;

    Token token_;          // the token being read
    ParsedNumber number_;  // the number being read, its texts marked by the places below in text_
    std::size_t digits_first_ = 0;
    std::size_t period_at_ = 0;    // no_place when the number has no period
    std::size_t exponent_at_ = 0;  // no_place when it has no exponent

    static constexpr int empty_slot = -2;  // the pushback slot holds neither a byte nor the end mark
    static constexpr std::size_t no_place = static_cast<std::size_t>(-1);
};

}  // namespace ploskvin::textio
