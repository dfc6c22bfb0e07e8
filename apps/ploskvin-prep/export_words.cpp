/*
 * Words the kinds that the reading of exports reports, one phrase of the catalogs for each. Every
 * function is a switch over an enum, and no switch has a default: a new kind needs a case of its
 * own here, or it falls through to the return at the end, which gives a general phrase or an empty
 * one. reason_of leans on angle_fault_of where the angle's reading knows the cause. No state is
 * kept between calls.
 */
#include "ploskvin-prep/export_words.hpp"

#include "ploskvin-prep/exports/text_encoding.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"

namespace ploskvin::prep {

using exports::Coordinate;
using exports::Fault;

std::string angle_fault_of(exports::AngleFault fault) {
    switch (fault) {
        case exports::AngleFault::letter_s: return say(Message::angles_letter_s);
        case exports::AngleFault::out_of_range: return say(Message::angles_out_of_range);
        case exports::AngleFault::sixty_or_more: return say(Message::angles_sixty_or_more);
        case exports::AngleFault::none: break;
    }
    return {};
}

std::string reason_of(const exports::ExportLine& line) {
    // Only for a line the reading left out: `left_out` is read without a check.
    const exports::LeftOut& out = *line.left_out;
    // Which members of `out` count depends on the fault. `count` is the number worded for too few
    // fields, but a number of lines for an open quote; `text` holds a whole value in some cases
    // and a single letter in others.
    switch (out.fault) {
        case Fault::too_few_fields: return say_count(Message::exports_too_few_fields, out.count);
        case Fault::name_empty: return say(Message::exports_name_empty);
        case Fault::no_angle: {
            // By the coordinate, then by whether the angle's reading tells what stands in the way.
            constexpr Message bad_coordinate[4][2] = {
                {Message::exports_latitude_no_angle, Message::exports_latitude_holds},
                {Message::exports_longitude_no_angle, Message::exports_longitude_holds},
                {Message::exports_easting_no_angle, Message::exports_easting_holds},
                {Message::exports_northing_no_angle, Message::exports_northing_holds},
            };
            // AngleFault::none means no particular cause is known, which picks the first column,
            // and `why` stays empty.
            const bool told = out.angle != exports::AngleFault::none;
            // The coordinate's number is the row, so the rows must keep the order of the
            // enumerators, and a new coordinate needs a row and a larger table. A longitude with
            // 75 minutes takes the longitude row and its second column, with the words for sixty
            // or more as `why`.
            return say(bad_coordinate[static_cast<std::size_t>(out.coordinate)][told ? 1 : 0],
                       {{"value", exports::shown(out.text)}, {"why", told ? angle_fault_of(out.angle) : std::string()}});
        }
        case Fault::number_before_point:
            return say(Message::exports_number_before_point, {{"number", exports::shown(out.text)}});
        case Fault::no_point_read: return say(Message::exports_no_point_read);
        case Fault::name_or_coordinate:
            return say(Message::exports_name_or_coordinate, {{"word", exports::shown(out.text)}});
        case Fault::where_name_ends: return say(Message::exports_where_name_ends);
        case Fault::commas_ambiguous: return say(Message::exports_commas_ambiguous);
        case Fault::decimal_commas_in_commas: return say(Message::exports_decimal_commas_in_commas);
        case Fault::plane_not_metres: return say(Message::exports_plane_not_metres);
        case Fault::plane_d48gk: return say(Message::exports_plane_d48gk, {{"easting", show_number(out.value)}});
        case Fault::plane_outside: return say(Message::exports_plane_outside);
        case Fault::plane_not_told: return say(Message::exports_plane_not_told);
        case Fault::longitude_in_latitudes_place:
            return say(Message::exports_longitude_in_latitudes_place, {{"letter", out.text}});
        case Fault::latitude_in_longitudes_place:
            return say(Message::exports_latitude_in_longitudes_place, {{"letter", out.text}});
        case Fault::latitude_beyond_90: return say(Message::exports_latitude_beyond_90);
        case Fault::longitude_beyond_360: return say(Message::exports_longitude_beyond_360);
        case Fault::latitude_zero: return say(Message::exports_latitude_zero);
        case Fault::longitude_zero: return say(Message::exports_longitude_zero);
        case Fault::unterminated_quote:
            return say(Message::exports_unterminated_quote,
                       {{"first", std::to_string(line.number)}, {"last", std::to_string(line.number + out.count - 1)}});
        case Fault::quote_too_long:
            // The shift turns bytes into whole megabytes of 1048576 bytes and drops the rest, so a
            // limit that is not a multiple of that would be told too low.
            return say(Message::exports_quote_too_long, {{"megabytes", std::to_string(exports::quoted_cell_limit >> 20)}});
        case Fault::too_many_cells:
            return say(Message::exports_too_many_cells, {{"cells", std::to_string(exports::cells_kept)}});
    }
    return say(Message::exports_no_point_read);
}

std::string form_of(const exports::FileForm& form) {
    switch (form.encoding) {
        case exports::Encoding::utf8:
            // The mark is asked about first: a file that has one is worded by it, even when its
            // text is plain ASCII.
            if (form.byte_order_mark) return say(Message::exports_utf8_byte_order_mark);
            return say(form.ascii ? Message::exports_ascii : Message::exports_utf8);
        case exports::Encoding::windows_1250: return say(Message::exports_windows_1250);
        case exports::Encoding::utf16_le:
        case exports::Encoding::utf16_be: {
            const bool little = form.encoding == exports::Encoding::utf16_le;
            // The mark is the character U+FEFF; little-endian order puts its low byte first, so it
            // stands in the file as FF FE.
            if (form.byte_order_mark) return say(Message::exports_utf16_byte_order_mark, {{"mark", little ? "FF FE" : "FE FF"}});
            return say(little ? Message::exports_utf16_little_endian : Message::exports_utf16_big_endian);
        }
    }
    return say(Message::exports_utf8);
}

std::string failure_of(const exports::Failure& failure) {
    switch (failure.kind) {
        case exports::Unreadable::byte_order_mark_not_utf8: return say(Message::exports_byte_order_mark_not_utf8);
        case exports::Unreadable::utf32: return say(Message::exports_utf32);
        case exports::Unreadable::nul_bytes_not_utf16: return say(Message::exports_nul_bytes_not_utf16);
        case exports::Unreadable::neither_encoding:
            // Round brackets matter here: they make a string of one byte, where braces would make
            // one of two characters, the 1 and the byte. It goes through shown because a lone byte
            // need not be valid UTF-8.
            return say(Message::exports_neither_encoding,
                       {{"byte", exports::shown(std::string(1, static_cast<char>(failure.byte)))}});
        case exports::Unreadable::utf16_odd_bytes: return say(Message::exports_utf16_odd_bytes);
        case exports::Unreadable::utf16_broken_surrogate:
            return say(Message::exports_utf16_broken_surrogate, {{"byte", std::to_string(failure.at)}});
        // No failure, no words: convert_points asks only after readable() has said no.
        case exports::Unreadable::none: break;
    }
    return {};
}

}  // namespace ploskvin::prep
