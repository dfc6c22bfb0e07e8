/*
 * Reads one header cell at a time and tells which role its column has, with side facts such as a
 * named height system, D96/TM or a foreign length unit. The text in brackets is parted from the
 * rest, both are folded and split into words, and the words outside brackets that name no plane
 * system are joined into a key. The role is then sought in a fixed order: a height named with its
 * system, a lone h or H by its case, and last the table of known words. A cell that fits none of
 * these keeps Role::other. The unit is read by a separate pass over the brackets and does not
 * affect the role.
 */
#include "ploskvin-prep/exports/header_words.hpp"

#include <array>
#include <string>
#include <vector>

#include "ploskvin-prep/exports/text_encoding.hpp"

namespace ploskvin::prep::exports {

namespace {

// An entry matches only by equality with the built key, so `word` needs the key's spelling: one
// blank between words, none at the ends. "d96" and "tm" can't be part of it, since they are
// dropped from the key.
struct Known {
    std::string_view word;  // folded, signs as blanks ("elip visina")
    Role role;
    bool slovenian;
};

// Every word a header may use for a column, folded (see folded()): lower case, no diacritics.
constexpr std::array<Known, 64> known_words{{
    {"tocka", Role::name, true}, {"ime", Role::name, true}, {"oznaka", Role::name, true},
    {"ime tocke", Role::name, true}, {"oznaka tocke", Role::name, true}, {"st", Role::name, true},
    {"st tocke", Role::name, true}, {"stevilka", Role::name, true}, {"stevilka tocke", Role::name, true},
    {"name", Role::name, false}, {"id", Role::name, false}, {"point", Role::name, false},
    {"pt", Role::name, false}, {"point id", Role::name, false}, {"point name", Role::name, false},
    {"station", Role::name, false},
    {"sirina", Role::latitude, true}, {"geografska sirina", Role::latitude, true},
    {"geogr sirina", Role::latitude, true}, {"b", Role::latitude, false}, {"fi", Role::latitude, false},
    {"phi", Role::latitude, false}, {"\xCF\x86", Role::latitude, false}, {"lat", Role::latitude, false},
    {"latitude", Role::latitude, false}, {"breite", Role::latitude, false},
    {"dolzina", Role::longitude, true}, {"geografska dolzina", Role::longitude, true},
    {"geogr dolzina", Role::longitude, true}, {"l", Role::longitude, false}, {"lambda", Role::longitude, false},
    {"\xCE\xBB", Role::longitude, false}, {"lon", Role::longitude, false}, {"long", Role::longitude, false},
    {"lng", Role::longitude, false}, {"longitude", Role::longitude, false}, {"laenge", Role::longitude, false},
    {"e", Role::easting, false}, {"y", Role::easting, false}, {"easting", Role::easting, false},
    {"east", Role::easting, false}, {"n", Role::northing, false}, {"x", Role::northing, false},
    {"northing", Role::northing, false}, {"north", Role::northing, false},
    {"elip visina", Role::ellipsoidal_height, true}, {"elipsoidna visina", Role::ellipsoidal_height, true},
    {"h elip", Role::ellipsoidal_height, true}, {"h ell", Role::ellipsoidal_height, false},
    {"hell", Role::ellipsoidal_height, false}, {"ellipsoidal height", Role::ellipsoidal_height, false},
    {"ellipsoid height", Role::ellipsoidal_height, false}, {"ell height", Role::ellipsoidal_height, false},
    {"nadm visina", Role::orthometric_height, true}, {"nadmorska visina", Role::orthometric_height, true},
    {"h nadm", Role::orthometric_height, true}, {"orthometric height", Role::orthometric_height, false},
    {"ortho height", Role::orthometric_height, false}, {"h orto", Role::orthometric_height, true},
    {"visina", Role::height, true}, {"height", Role::height, false}, {"elevation", Role::height, false},
    {"alt", Role::height, false}, {"altitude", Role::height, false},
}};

}  // namespace

HeaderWord read_header_word(std::string_view word) {
    HeaderWord read;
    // Units and systems in brackets stand beside the word: "E (D96/TM)", "h [m]".
    std::string bare;
    std::string beside;
    int depth = 0;
    // A bracket left open puts the rest of the cell beside the word, so "h [m" still reads as "h".
    // A closing bracket with none open stays in the word, and either kind closes either.
    for (const char c : word) {
        if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else {
            (depth > 0 ? beside : bare) += c;
        }
    }
    // Signs between words count as blanks ("Elip. višina", "h_ell", "e-D96/TM").
    const auto words_of = [](const std::string& text) {
        std::vector<std::string> words;
        std::string current;
        for (const char c : folded(text)) {
            const bool sign = c == ' ' || c == '\t' || c == '.' || c == '_' || c == '-' || c == '/' || c == ':' ||
                              c == '"' || c == '\'';
            // A run of signs splits once: in "Elip. višina" the point ends a word and the blank
            // then finds `current` empty. All signs are ASCII, so a UTF-8 letter of several bytes
            // is not cut.
            if (!sign) {
                current += c;
            } else if (!current.empty()) {
                words.push_back(current);
                current.clear();
            }
        }
        // The last word has no sign after it to push it.
        if (!current.empty()) words.push_back(current);
        return words;
    };
    // "D96/TM" arrives here as two words, "d96" and "tm"; "d96tm" is the spelling without a sign.
    const auto is_system = [](const std::string& w) { return w == "d96" || w == "tm" || w == "d96tm"; };
    // A height system named beside a height: "svs2010", or "svs" and "2010" apart.
    const auto height_system = [](const std::vector<std::string>& words, std::size_t k, std::size_t& used) {
        const auto named = [](const std::string& w) {
            if (w == "svs2010") return HeightSystemWord::svs2010;
            if (w == "svs2000") return HeightSystemWord::svs2000;
            if (w == "egm2008") return HeightSystemWord::egm2008;
            return HeightSystemWord::none;
        };
        // `used` tells the caller how many words to step over: 2 only when a pair such as "svs",
        // "2010" joins into a known name. After "svs", "height" it stays 1, so "height" is still
        // read in its own turn.
        used = 1;
        HeightSystemWord system = named(words[k]);
        if (system == HeightSystemWord::none && k + 1 < words.size() && (words[k] == "svs" || words[k] == "egm")) {
            system = named(words[k] + words[k + 1]);
            if (system != HeightSystemWord::none) used = 2;
        }
        return system;
    };
    // The last system named wins, and the words outside the brackets are read after those inside:
    // "H_SVS2010 (EGM2008)" gives svs2010.
    HeightSystemWord system = HeightSystemWord::none;
    for (const std::string& w : words_of(beside)) read.names_d96tm = read.names_d96tm || is_system(w);
    const std::vector<std::string> beside_words = words_of(beside);
    for (std::size_t k = 0, used = 1; k < beside_words.size(); k += used) {
        const HeightSystemWord named = height_system(beside_words, k, used);
        if (named != HeightSystemWord::none) system = named;
    }
    std::string key;
    std::string height_key;  // the key without a height system's name
    std::string single;  // the word's one letter as typed, for h and H
    const std::vector<std::string> bare_words = words_of(bare);
    for (std::size_t k = 0, used = 1; k < bare_words.size(); k += used) {
        const std::string& w = bare_words[k];
        if (is_system(w)) {
            read.names_d96tm = true;
            // `height_system` is not called for this word, so `used` may still be 2 from the one
            // before: in "SVS 2010 D96 H" the step would then jump over "H".
            used = 1;
            continue;
        }
        const HeightSystemWord named = height_system(bare_words, k, used);
        if (named != HeightSystemWord::none) {
            system = named;
            // The system's name stays in `key` but not in `height_key`. "N_EGM2008" thus becomes
            // "n egm2008", which no table entry matches, and is not taken for the northing "n".
            for (std::size_t n = 0; n < used; ++n) key += (key.empty() ? "" : " ") + bare_words[k + n];
            continue;
        }
        key += (key.empty() ? "" : " ") + w;
        height_key += (height_key.empty() ? "" : " ") + w;
    }
    // A height named with its system is a height in that system, whichever the letter's case
    // ("H_SVS2010", "Nadm. višina SVS2000"); with any other word ("N_EGM2008") the system's
    // name is part of the word.
    if (system != HeightSystemWord::none) {
        // "h" has no entry in the table, so it is accepted here by itself. Ellipsoidal words don't
        // count: "h ell (SVS2010)" goes on to the table and stays ellipsoidal, with no height
        // system set.
        bool height = height_key == "h";
        for (const Known& k : known_words) {
            if (k.word == height_key && (k.role == Role::orthometric_height || k.role == Role::height)) {
                height = true;
                read.slovenian = k.slovenian;
            }
        }
        if (height) {
            read.role = Role::orthometric_height;
            read.height_system = system;
            return read;
        }
    }
    // h is the ellipsoidal height and H the height above sea level: the case tells them apart.
    for (const char c : bare) {
        if (c != ' ' && c != '\t') single += c;
    }
    // `single` comes from the unfolded text, because folding makes h and H the same. Skipping
    // blanks lets "H [m]", which leaves "H " outside the brackets, match.
    if (single == "h") {
        read.role = Role::ellipsoidal_height;
        return read;
    }
    if (single == "H") {
        read.role = Role::orthometric_height;
        return read;
    }
    // "e-D96/TM" reaches this point as the key "e": easting, with `letter_e_or_n` and
    // `names_d96tm` both set. A cell with nothing outside its brackets has an empty key and
    // matches nothing.
    for (const Known& k : known_words) {
        if (k.word == key) {
            read.role = k.role;
            read.slovenian = k.slovenian;
            read.letter_e_or_n = key == "e" || key == "n";
            break;
        }
    }
    return read;
}

Role role_of_word(std::string_view word) { return read_header_word(word).role; }

}  // namespace ploskvin::prep::exports

namespace ploskvin::prep::exports {

std::string length_unit_beside(std::string_view word) {
    std::string beside;
    int depth = 0;
    for (const char c : word) {
        if (c == '(' || c == '[') {
            // The outermost bracket is left out but an inner opening one is kept, so "h ((ft))"
            // yields "(ft" and no unit.
            if (depth++ > 0) beside += c;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (depth > 0) {
            beside += c;
        }
    }
    std::string unit = folded(beside);
    const auto first = unit.find_first_not_of(" \t");
    const auto last = unit.find_last_not_of(" \t");
    // Text that is empty or all blanks has no first character to keep, and `substr` would throw on
    // npos. For " ft " the bounds are 1 and 2, giving "ft".
    unit = first == std::string::npos ? std::string() : unit.substr(first, last - first + 1);
    static constexpr std::string_view lengths[] = {"ft", "feet", "foot", "us ft", "us survey ft", "usft", "ft us",
                                                   "mm", "cm", "dm", "km", "in", "inch", "inches", "yd", "mi"};
    // The whole bracket text must equal an entry, so "(ft, SVS2010)" names no unit. "m" is not
    // listed and gives the empty result, as does a cell without brackets.
    for (const std::string_view length : lengths) {
        if (unit == length) return unit;
    }
    return {};
}

// Works because, among the units listed above, the spellings of the foot hold an "f" and the
// others don't. A new unit with an "f" in it would be counted as a foot.
bool unit_is_feet(std::string_view unit) { return unit.find("f") != std::string_view::npos; }

}  // namespace ploskvin::prep::exports
