#include "textio/freeformat.hpp"

#include <string>

#include "textio/list_scanner.hpp"
#include "textio/plain_record.hpp"

namespace ploskvin::textio {

namespace {

const char* kind_name(ListItem::Kind kind) { return kind == ListItem::Kind::text ? "CHARACTER" : "REAL"; }

std::string fault_reason(Token::Fault fault, int item_number) {
    const std::string item = std::to_string(item_number);
    switch (fault) {
        case Token::Fault::bad_number: return "Bad real number in item " + item + " of list input";
        case Token::Fault::no_digits: return "Error during floating point read";
        case Token::Fault::zero_repeat: return "Zero repeat count in item " + item + " of list input";
        case Token::Fault::repeat_overflow: return "Repeat count overflow in item " + item + " of list input";
        case Token::Fault::bad_text_end: return "Invalid string input in item " + item;
        case Token::Fault::none: break;
    }
    return "Error during list input";  // no token carries no fault
}

// The list rules: each item takes the next token; a value with a repeat count also goes to
// the items after it, a null value leaves the items it stands for as they are, a slash
// leaves every later item, and the read ends at the start of the record after its last value.
Outcome give_tokens(ListScanner& scanner, std::span<const ListItem> items, ListReport* report) {
    // What the last value leaves to the items after it: how many, and which value.
    int repeats_left = 0;
    const Token* saved = nullptr;  // a repeated null value when none
    Token token;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ListItem& item = items[i];
        const int item_number = static_cast<int>(i) + 1;
        if (repeats_left > 0) {
            --repeats_left;
            if (saved == nullptr) continue;
            const ListItem::Kind kind = saved->kind == Token::Kind::text ? ListItem::Kind::text : ListItem::Kind::real;
            // A repeat count cannot carry a value to an item of another kind.
            if (kind != item.kind) {
                return Outcome::failure(std::string("Read type ") + kind_name(kind) + " where " + kind_name(item.kind) +
                                        " was expected for item " + std::to_string(item_number));
            }
        } else {
            token = scanner.next(item.kind);
            switch (token.kind) {
                case Token::Kind::number:
                case Token::Kind::text:
                    break;
                case Token::Kind::null:
                    repeats_left = token.repeat - 1;
                    saved = nullptr;
                    continue;
                case Token::Kind::end_of_file:
                    return Outcome::end_of_file();
                case Token::Kind::fault:
                    return Outcome::failure(fault_reason(token.fault, item_number));
                case Token::Kind::slash:
                case Token::Kind::record_end:  // given only by finish()
                    continue;
            }
            // The items of a repeat count take no token, so the token's text lasts for them.
            repeats_left = token.repeat - 1;
            saved = &token;
        }
        if (item.kind == ListItem::Kind::real) {
            *item.real = saved->number;
        } else {
            item.give_text(saved->text);
        }
        if (report != nullptr) report->items[i] = ItemReport{true, saved->text.size()};
    }
    return scanner.finish().kind == Token::Kind::end_of_file ? Outcome::end_of_file() : Outcome::done();
}

Outcome read_token_by_token(ByteSource& source, std::span<const ListItem> items, ListReader& reader,
                            ListReport* report) {
    if (report != nullptr) std::fill_n(report->items.begin(), items.size(), ItemReport{});
    ListScanner scanner(source, reader.value_text);
    Outcome outcome = give_tokens(scanner, items, report);
    if (report != nullptr) {
        report->first_byte = scanner.first_byte();
        report->end_byte = source.consumed();
    }
    return outcome;
}

}  // namespace

Outcome read_list(ByteSource& source, std::span<const ListItem> items, ListReader& reader, ListReport* report) {
    const std::span<const char> ahead = source.ahead();
    const std::size_t length = report == nullptr ? read_plain_record(ahead, items)
                                                 : read_plain_record(ahead, items, source.consumed(), *report);
    if (length != 0) {
        source.skip_ahead(length);
        return Outcome::done();
    }
    return read_token_by_token(source, items, reader, report);
}

Outcome read_list_by_scanner(ByteSource& source, std::span<const ListItem> items, ListReader& reader,
                             ListReport* report) {
    return read_token_by_token(source, items, reader, report);
}

}  // namespace ploskvin::textio
