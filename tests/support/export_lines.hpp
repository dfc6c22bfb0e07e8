// The lines a reading of exports gives, each as one text of everything next() tells of it,
// so that two readings of the same bytes compare line by line, for the tests and the fuzz
// target of the reading of exports: the rows read to tell the form held to the same rows
// read afresh.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ploskvin-prep/exports/export_reading.hpp"

namespace ploskvin::testing {

// Everything next() tells of `line`, doubles as hexadecimal floats (their exact bits).
inline std::string line_given(const prep::exports::ExportLine& line) {
    const auto exact = [](double value) {
        char text[40];
        std::snprintf(text, sizeof text, "%a", value);
        return std::string(text);
    };
    std::string text = std::to_string(line.number) + "+" + std::to_string(line.lines) + " kind " +
                       std::to_string(static_cast<int>(line.kind)) + " [" + std::string(line.raw) + "][" +
                       std::string(line.line_end) + "][" + std::string(line.text) + "] split at '" +
                       line.separator + "' " + std::to_string(line.columns) + " cells, point ends at " +
                       std::to_string(line.point_end) + ":";
    for (const prep::exports::Field& field : line.fields) {
        text += " {" + std::string(field.text) + "}";
        if (field.quoted) text += "q";
        if (field.text_after_quote) text += "a";
    }
    if (const auto& p = line.point) {
        text += " point [" + p->name + "] " + exact(p->latitude) + " " + exact(p->longitude) + " form " +
                std::to_string(static_cast<int>(p->form)) + " [" + p->latitude_text + "][" + p->longitude_text + "]" +
                (p->decimal_comma ? " decimal comma" : "");
    }
    if (const auto& out = line.left_out) {
        text += " left out " + std::to_string(static_cast<int>(out->kind)) + "/" +
                std::to_string(static_cast<int>(out->fault)) + "/" + std::to_string(static_cast<int>(out->coordinate)) +
                "/" + std::to_string(static_cast<int>(out->angle)) + " [" + out->text + "] " +
                std::to_string(out->count) + " " + exact(out->value);
    }
    return text;
}

// The lines `reading` gives from where it stands, each told after the next is read (two
// lines taking turns): a line's views hold while the reading goes on.
inline std::vector<std::string> lines_given(prep::exports::ExportReading& reading) {
    std::vector<std::string> given;
    prep::exports::ExportLine lines[2];
    std::size_t count = 0;
    for (; reading.next(lines[count % 2]); ++count) {
        if (count > 0) given.push_back(line_given(lines[(count - 1) % 2]));
    }
    if (count > 0) given.push_back(line_given(lines[(count - 1) % 2]));
    return given;
}

// Where the lines a reading of `bytes` gives from its start differ from those it gives after
// from_start on the same bytes, which reads every row afresh with the form told (the rows read
// to tell the form must be given as a row is read once the form is known); likewise a copy
// made before the first line, and a reading whose first row next_columns passes over. Empty
// when all are the same, else the first line that differs, as each gives it.
inline std::string unlike_afresh(std::string_view bytes, prep::exports::ReadOptions options = {}) {
    prep::exports::ExportReading reading(bytes, options);
    prep::exports::ExportReading copy = reading;
    prep::exports::ExportReading passing = reading;
    const std::vector<std::string> first = lines_given(reading);
    reading.from_start(bytes, true);
    std::vector<std::string> afresh = lines_given(reading);
    const auto unlike = [&](const std::vector<std::string>& given, const char* which) -> std::string {
        for (std::size_t k = 0; k < std::max(given.size(), afresh.size()); ++k) {
            const std::string a = k < given.size() ? given[k] : "(none)";
            const std::string b = k < afresh.size() ? afresh[k] : "(none)";
            if (a != b) return std::string(which) + ":\n" + a + "\nafresh:\n" + b;
        }
        return {};
    };
    std::string said = unlike(first, "at first");
    if (said.empty()) said = unlike(lines_given(copy), "a copy");
    std::size_t columns = 0;
    std::size_t number = 0;
    bool empty = false;
    if (said.empty() && passing.next_columns(columns, number, empty)) {
        afresh.erase(afresh.begin());
        said = unlike(lines_given(passing), "after next_columns");
    }
    return said;
}

// Where the lines of a reading of `bytes` cut in two `on` bytes from its start (the rows
// before the cut, then those after it, as two readings side by side give them) differ from
// the lines it gives in turn. Empty when they are the same (or no row begins past `on`).
inline std::string unlike_cut(std::string_view bytes, prep::exports::ReadOptions options, std::size_t on) {
    prep::exports::ExportReading straight(bytes, options);
    const std::vector<std::string> in_turn = lines_given(straight);
    prep::exports::ExportReading first(bytes, options);
    prep::exports::ExportReading rest = first;
    if (!first.cut(on, rest)) return {};
    std::vector<std::string> halves = lines_given(first);
    for (std::string& line : lines_given(rest)) halves.push_back(std::move(line));
    first.go_on_after(rest);
    for (std::string& line : lines_given(first)) halves.push_back(std::move(line));
    for (std::size_t k = 0; k < std::max(halves.size(), in_turn.size()); ++k) {
        const std::string a = k < halves.size() ? halves[k] : "(none)";
        const std::string b = k < in_turn.size() ? in_turn[k] : "(none)";
        if (a != b) return "cut at " + std::to_string(on) + ":\n" + a + "\nin turn:\n" + b;
    }
    return {};
}

}  // namespace ploskvin::testing
