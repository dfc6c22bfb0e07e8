// The words of a header line in Slovenian and English, as typed: any case, with or without
// diacritics, with units or the coordinate system in brackets ("E (D96/TM)", "h [m]").
#pragma once

#include <string>
#include <string_view>

#include "ploskvin-prep/exports/file_form.hpp"

namespace ploskvin::prep::exports {

// The height system a height column's word names beside the height ("H_SVS2010",
// "Nadm. višina SVS2000", "H (EGM2008)").
enum class HeightSystemWord { none, svs2010, svs2000, egm2008 };

struct HeaderWord {
    Role role = Role::other;
    HeightSystemWord height_system = HeightSystemWord::none;  // with Role::orthometric_height only
    bool slovenian = false;    // a Slovenian word (Točka, Širina, Višina, ...)
    bool names_d96tm = false;  // it names D96/TM: the word D96 or TM beside it
    bool letter_e_or_n = false;  // the single letter e or n, as D96/TM lists name their columns
};

// `word` in UTF-8.
HeaderWord read_header_word(std::string_view word);

// The length a header word names in brackets beside it ("h (ft)", "h [mm]"), folded, when it
// is one other than the metre; empty otherwise. `word` in UTF-8.
std::string length_unit_beside(std::string_view word);
// Whether such a unit is a foot (of which there is more than one).
bool unit_is_feet(std::string_view unit);

}  // namespace ploskvin::prep::exports
