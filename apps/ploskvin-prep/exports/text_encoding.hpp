// Text encodings of exports: UTF-8, Windows-1250 and UTF-16, one code point at a time, and
// how a name from a file is shown in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "ploskvin-prep/exports/file_form.hpp"

namespace ploskvin::prep::exports {

// The code point of the UTF-8 sequence at `at` and its length; length 0 when the bytes there
// are no valid UTF-8 (overlong forms, surrogates, values beyond Unicode, F5-FF included).
std::pair<char32_t, std::size_t> utf8_at(std::string_view text, std::size_t at);
void append_utf8(std::string& text, char32_t c);

// The Unicode code point of a Windows-1250 byte; 0 where the code page has none.
char32_t windows_1250_letter(unsigned char byte);
// The Windows-1250 byte of a code point; 0 where the code page has none.
unsigned char windows_1250_byte(char32_t c);

// A text in UTF-8 folded for comparing words: lower case (č š ž ć đ and Greek letters too),
// diacritics of Latin letters dropped ("Širina" -> "sirina").
std::string folded(std::string_view utf8_text);

// Bytes read in `encoding` shown between apostrophes: as their letters when they are text in
// it (Windows-1250 turned into UTF-8), control bytes and bytes that are no text as \xHH.
std::string shown(std::string_view bytes, Encoding encoding = Encoding::utf8);

}  // namespace ploskvin::prep::exports
