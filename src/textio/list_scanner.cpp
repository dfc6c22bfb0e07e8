#include "textio/list_scanner.hpp"

#include <algorithm>

#include "textio/byte_classes.hpp"
#include "textio/line_ends.hpp"

namespace ploskvin::textio {

namespace {

using namespace bytes;

constexpr std::size_t minimum_text_room = 300;

// Repeat counts are limited to 200000000; the count stops growing just past the limit.
constexpr std::int64_t add_repeat_digit(std::int64_t count, int digit) {
    return std::min<std::int64_t>(count * 10 + (digit - '0'), repeat_count_limit + 1);
}

}  // namespace

ListScanner::ListScanner(ByteSource& source, std::string& text_room) : source_(source), text_(text_room) {
    // The whole room of the buffer is in use; text_size_ counts the collected bytes.
    text_.resize(std::max(text_.capacity(), minimum_text_room));
}

// --- The primitives through which every byte is taken. ---

// Every line end comes out as one line feed.
int ListScanner::take() {
    int c;
    if (pushback_ != empty_slot) {
        c = pushback_;
        pushback_ = empty_slot;
        offset_ = pushback_offset_;
    } else {
        c = source_.take();
        offset_ = source_.consumed() - (c == end_mark ? 0 : 1);
        c = fold_line_end(source_, c);
        if (!record_started_ && !is_blank(c) && c != '\n' && c != end_mark) {
            record_started_ = true;
            record_first_byte_ = offset_;
        }
    }
    line_end_ = c == '\n' || c == end_mark;
    return c;
}

// Every take-back follows a take, so one slot suffices; the line-end flag stays.
void ListScanner::take_back(int c) {
    pushback_ = c;
    pushback_offset_ = offset_;
}

int ListScanner::skip_blanks() {
    int c;
    do {
        c = take();
    } while (is_blank(c));
    take_back(c);
    return c;
}

void ListScanner::take_separator() {
    skip_blanks();
    comma_ = false;
    const int c = take();
    if (c == ',' || c == ';') {
        comma_ = true;
        skip_blanks();
    } else if (c == '/') {
        list_ended_ = true;
    } else if (c != '\n' && c != end_mark) {
        take_back(c);
    }
}

// Moves past line ends to where the next value begins; false when the file ends first.
bool ListScanner::continue_after_line_end() {
    for (;;) {
        skip_blanks();
        const int c = take();
        if (c == '\n') continue;
        if (c == ',') {
            // After a line that ended in a comma or semicolon, a comma here is a null value;
            // otherwise it only separates.
            if (comma_) {
                take_back(c);
                return true;
            }
            const int seen = skip_blanks();
            if (seen == '\n') continue;
            return seen != end_mark;
        }
        if (c == '/') {
            list_ended_ = true;
            return true;
        }
        if (c == end_mark) return false;
        // A semicolon at the start of a line is always a null value.
        take_back(c);
        return true;
    }
}

void ListScanner::skip_rest_of_record() {
    int c;
    do {
        c = take();
    } while (c != '\n' && c != end_mark);
}

void ListScanner::grow_text() { text_.resize(2 * text_size_); }  // the room doubles when full

// Takes the given upper-case letters in either case; on a mismatch reports the byte met.
bool ListScanner::take_letters(std::string_view letters, int& mismatch) {
    for (const char letter : letters) {
        const int c = take();
        if (!is_letter(c, letter)) {
            mismatch = c;
            return false;
        }
    }
    return true;
}

// --- Values and the end of the list. ---

Token ListScanner::next(ListItem::Kind kind) {
    if (!list_ended_) {
        if (line_end_) {
            continue_after_line_end();
        } else {
            skip_blanks();
            if (line_end_) continue_after_line_end();
        }
        // An end of the file found here is met again by the value's reader.
    }
    token_ = Token{};
    if (list_ended_) {
        token_.kind = Token::Kind::slash;
        return token_;
    }
    return kind == ListItem::Kind::real ? read_number() : read_text();
}

// Values after the last item on its line are ignored: the next read starts on a new line.
Token ListScanner::finish() {
    token_ = Token{};
    token_.kind = Token::Kind::record_end;
    if (line_end_) return token_;
    int c = take();
    // The last item was handled, but the file ends without the line end that would close the list.
    if (c == end_mark) return end_of_file();
    while (c != '\n' && c != end_mark) c = take();
    return token_;
}

Token ListScanner::null_value(int c) {
    token_.end_byte = offset_;
    take_back(c);
    take_separator();
    token_.kind = Token::Kind::null;
    return token_;
}

Token ListScanner::end_of_file() {
    token_.kind = Token::Kind::end_of_file;
    return token_;
}

Token ListScanner::fault(Token::Fault fault) {
    token_.kind = Token::Kind::fault;
    token_.fault = fault;
    return token_;
}

// The digits before a star: a repeat count for this value and the following ones.
Token ListScanner::repeat_count(std::int64_t count) {
    drop_text();
    // A zero repeat count would give the value to no item.
    if (count == 0) return fault(Token::Fault::zero_repeat);
    if (count > repeat_count_limit) return fault(Token::Fault::repeat_overflow);
    token_.repeat = static_cast<int>(count);
    return token_;
}

// --- Numbers: the text is collected in the form that ParsedNumber::text describes. ---

Token ListScanner::read_number() {
    drop_text();
    const int c = take();
    token_.first_byte = offset_;
    if (is_separator(c)) return null_value(c);
    return number_from(c, true);
}

// An optional sign, then digits with at most one period, or a special value.
Token ListScanner::number_from(int c, bool may_be_repeat_count) {
    number_ = ParsedNumber{};
    period_at_ = exponent_at_ = no_place;
    if (is_sign(c)) {
        collect(c);
        number_.negative = c == '-';
        c = take();
        // A sign alone is not a number.
        if (c == end_mark) return bad_number(c);
        may_be_repeat_count = false;
    }
    digits_first_ = text_size_;
    if (starts_special_value(c)) return special_value(c);
    // After a sign or a repeat count only a digit, a period or a special value may come.
    if (!is_digit(c) && c != '.') return bad_number(c);
    return mantissa(c, may_be_repeat_count);
}

// Digits and at most one period, from c, which is one of them. Digits alone may turn out to be
// a repeat count.
Token ListScanner::mantissa(int c, bool may_be_repeat_count) {
    std::int64_t count = 0;
    for (;; c = take()) {
        if (is_digit(c)) {
            collect(c);
            number_.mantissa = number_.mantissa * 10 + static_cast<unsigned>(c - '0');
            count = add_repeat_digit(count, c);
        } else if (c == '.') {
            // A number has at most one period.
            if (period_at_ != no_place) return bad_number(c);
            period_at_ = text_size_;
            collect(c);
        } else if (c == '*' && may_be_repeat_count && period_at_ == no_place) {
            if (repeat_count(count).kind == Token::Kind::fault) return token_;
            c = take();
            // A repeat count needs a value or a separator after its star.
            if (c == end_mark) return bad_number(c);
            if (is_separator(c)) return null_value(c);  // r null values
            return number_from(c, false);
        } else if (is_exponent_letter(c)) {
            // E, D and Q all mark the exponent; the text always carries e.
            exponent_at_ = text_size_;
            collect('e');
            c = take();
            // An exponent letter needs its digits.
            if (c == end_mark) return bad_number(c);
            const bool negative = c == '-';
            if (is_sign(c)) {
                collect(c);
                c = take();
            } else {
                collect('+');
            }
            return exponent(c, negative);
        } else if (is_sign(c)) {
            // An exponent without its letter, as in 1.5-3.
            exponent_at_ = text_size_;
            collect('e');
            collect(c);
            return exponent(take(), c == '-');
        } else if (ends_value(c)) {
            return end_of_number(c);
        } else {
            // No other byte belongs to a number.
            return bad_number(c);
        }
    }
}

Token ListScanner::exponent(int c, bool negative) {
    // An exponent needs at least one digit.
    if (!is_digit(c)) return bad_number(c);
    for (;; c = take()) {
        if (is_digit(c)) {
            collect(c);
            number_.exponent = add_exponent_digit(number_.exponent, c - '0');
        } else if (ends_value(c)) {
            if (negative) number_.exponent = -number_.exponent;
            return end_of_number(c);
        } else {
            // Only digits belong to an exponent.
            return bad_number(c);
        }
    }
}

// INF, INFINITY, NAN and NAN(...), after an optional sign.
Token ListScanner::special_value(int first) {
    int c = 0;
    if (is_letter(first, 'I')) {
        if (!take_letters("NF", c)) return bad_number(c);
        c = take();
        if (!ends_value(c)) {
            // The only longer form is INFINITY.
            if (!is_letter(c, 'I')) return bad_number(c);
            if (!take_letters("NITY", c)) return bad_number(c);
            c = take();
        }
        number_.form = ParsedNumber::Form::infinity;
    } else {
        if (!take_letters("AN", c)) return bad_number(c);
        c = take();
        if (c == '(') {
            // The group's bytes carry no meaning and are not kept; the file may not end
            // inside it, and no separator may occur in it.
            do {
                c = take();
                if (ends_value(c)) return bad_number(c);
            } while (c != ')');
            c = take();
        }
        number_.form = ParsedNumber::Form::nan;
    }
    // A special value ends at a separator or the end of the file.
    if (!ends_value(c)) return bad_number(c);
    return end_of_number(c);
}

Token ListScanner::end_of_number(int c) {
    token_.end_byte = offset_;
    take_back(c);
    take_separator();
    const std::size_t digits_end = exponent_at_ != no_place ? exponent_at_ : text_size_;
    const std::size_t integer_end = period_at_ != no_place ? period_at_ : digits_end;
    number_.integer = collected(digits_first_, integer_end);
    number_.fraction = period_at_ != no_place ? collected(period_at_ + 1, digits_end) : std::string_view();
    number_.text = collected(0, text_size_);
    // No digit before the exponent: a lone period, a sign and a period, or ".e5".
    if (!to_double(number_, token_.number)) return fault(Token::Fault::no_digits);
    token_.kind = Token::Kind::number;
    return token_;
}

Token ListScanner::bad_number(int failed) {
    drop_text();
    // A value cut off by the end of the file is the end of the file, not a bad number.
    if (failed == end_mark) return end_of_file();
    if (failed != '\n') skip_rest_of_record();
    return fault(Token::Fault::bad_number);
}

// --- Texts. ---

Token ListScanner::read_text() {
    drop_text();
    int c = take();
    token_.first_byte = offset_;
    if (c == end_mark) return end_of_file();
    if (is_separator(c)) return null_value(c);
    if (is_quote(c)) return delimited_text(c);
    collect(c);
    if (!is_digit(c)) return undelimited_text();
    // Leading digits may be a repeat count, or the start of a text.
    std::int64_t count = add_repeat_digit(0, c);
    for (;;) {
        c = take();
        if (is_digit(c)) {
            collect(c);
            count = add_repeat_digit(count, c);
        } else if (ends_value(c)) {
            return close_text(c);
        } else if (c == '*') {
            break;
        } else {
            collect(c);
            return undelimited_text();
        }
    }
    if (repeat_count(count).kind == Token::Kind::fault) return token_;
    c = take();
    if (c == end_mark) return end_of_file();
    if (is_separator(c)) return null_value(c);  // r null values
    if (is_quote(c)) return delimited_text(c);
    collect(c);
    return undelimited_text();
}

// Quotes inside an undelimited text are ordinary bytes.
Token ListScanner::undelimited_text() {
    for (;;) {
        const int c = take();
        if (ends_value(c)) return close_text(c);
        collect(c);
    }
}

Token ListScanner::delimited_text(int delimiter) {
    for (;;) {
        int c = take();
        // An unclosed text at the end of the file is accepted.
        if (c == end_mark) return close_text(c);
        if (c == delimiter) {
            c = take();
            if (c != delimiter) return close_text(c);  // the doubled delimiter stands for one
            collect(c);
        } else if (c != '\n') {
            collect(c);  // a line end inside the text adds no byte
        }
    }
}

Token ListScanner::close_text(int c) {
    // A text must be followed by a separator.
    if (!ends_value(c)) return fault(Token::Fault::bad_text_end);
    token_.end_byte = offset_;
    take_back(c);
    take_separator();
    token_.kind = Token::Kind::text;
    token_.text = collected(0, text_size_);
    return token_;
}

}  // namespace ploskvin::textio
