// ploskvin-prep's messages in the user's language. Every text is in the catalogs
// (messages/en.po, messages/sl.po), made into C++ when the program is built; a message is
// named here by its id and its placeholders ({line}, {file}, ...) filled in by name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "message_catalog.hpp"

namespace ploskvin::prep {

// In the order of the catalogs given to the build: English first, the language of the ids.
enum class Language { english, slovenian };

// The language a locale name asks for: Slovenian for "sl" alone or followed by a region,
// code set or modifier ("sl_SI.UTF-8", "sl-SI", "sl@latin"); English for anything else,
// the empty name and "C" included.
Language language_of_locale(std::string_view locale);

// The language of a run: `asked` (the --lang option: "sl" or "en") when given, else the
// system's. Empty when `asked` names no language we have.
std::optional<Language> chosen_language(std::optional<std::string_view> asked, std::string_view system_locale);

// The language the messages of this run are shown in (English until it is set).
void speak(Language language);
Language spoken();

using Filling = std::pair<std::string_view, std::string_view>;

// The message's text in `language` with each {name} replaced by its filling. A placeholder
// without a filling stays as it is written, so a fault shows in the text.
std::string say(Language language, Message id, std::initializer_list<Filling> fillings = {});
// The same in the language of this run.
inline std::string say(Message id, std::initializer_list<Filling> fillings = {}) {
    return say(spoken(), id, fillings);
}

// A message with plural forms, in the form `count` takes in `language` ("1 vrstica",
// "2 vrstici", "3 vrstice", "5 vrstic"), {count} filled in with the number.
std::string say_count(Language language, Message id, std::uint64_t count, std::initializer_list<Filling> fillings = {});
inline std::string say_count(Message id, std::uint64_t count, std::initializer_list<Filling> fillings = {}) {
    return say_count(spoken(), id, count, fillings);
}

}  // namespace ploskvin::prep
