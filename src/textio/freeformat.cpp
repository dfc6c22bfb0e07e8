#include "textio/freeformat.hpp"

#include <algorithm>
#include <array>

#include "textio/byte_classes.hpp"
#include "textio/line_ends.hpp"
#include "textio/list_scanner.hpp"

namespace ploskvin::textio {

namespace {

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
        const auto item_number = static_cast<std::uint32_t>(i + 1);
        if (repeats_left > 0) {
            --repeats_left;
            if (saved == nullptr) continue;
            // A repeat count cannot carry a value to an item of another kind.
            const bool text = saved->kind == Token::Kind::text;
            if (text != (item.kind == ListItem::Kind::text)) {
                return Outcome::failure(text ? ReadFault::text_for_real : ReadFault::real_for_text, item_number);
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
                    return Outcome::failure(token.fault, item_number);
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
        if (report != nullptr) {
            report->items[i] = ItemReport{true, saved->text.size(), {saved->first_byte, saved->end_byte}};
        }
    }
    return scanner.finish().kind == Token::Kind::end_of_file ? Outcome::end_of_file() : Outcome::done();
}

}  // namespace

Outcome read_list_by_scanner(ByteSource& source, std::span<const ListItem> items, ValueTextRoom& room,
                             ListReport* report) {
    if (report != nullptr) std::fill_n(report->items.begin(), items.size(), ItemReport{});
    ListScanner scanner(source, room.bytes);
    const Outcome outcome = give_tokens(scanner, items, report);
    if (report != nullptr) {
        report->first_byte = scanner.first_byte();
        report->end_byte = source.consumed();
    }
    return outcome;
}

bool reads_as_number(std::string_view text, double& value) {
    // One value's text, not a list of them.
    const auto splits = [](char c) { return bytes::is_separator(c) || bytes::is_quote(c) || c == carriage_return; };
    if (text.empty() || std::any_of(text.begin(), text.end(), splits)) return false;
    double read = 0;
    const std::array items{ListItem::of(read)};
    std::array<ItemReport, 1> reports;
    ListReport report{reports};
    ByteSource source(std::span<const char>(text.data(), text.size()));
    ValueTextRoom room;
    if (!read_list(source, items, room, &report).ok() || !reports[0].received) return false;
    value = read;
    return true;
}

}  // namespace ploskvin::textio
