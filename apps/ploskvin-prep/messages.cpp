/*
 * Turns a message id into text for the user. The language is settled from the option or the locale
 * and kept in one variable for the whole run. To build a message, the catalog text is looked up by
 * language and id, cut to a single NUL-ended form, and only then has its placeholders filled.
 */
#include "ploskvin-prep/messages.hpp"

#include <string>

namespace ploskvin::prep {

namespace {

Language run_language = Language::english;

// `text` with each {name} replaced by its filling (`count` too, when given).
std::string filled(std::string_view text, std::initializer_list<Filling> fillings, std::string_view count = {}) {
    std::string said;
    said.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        // One test covers both a missing '{' and one never closed; the rest is then copied
        // unchanged after the loop.
        if (close == std::string_view::npos) break;
        said.append(text, at, open - at);
        const std::string_view name = text.substr(open + 1, close - open - 1);
        // A filling that is itself named "count" overrides the number, and among fillings of the
        // same name the last wins.
        const std::string_view* filling = name == "count" && !count.empty() ? &count : nullptr;
        for (const Filling& candidate : fillings) {
            if (candidate.first == name) filling = &candidate.second;
        }
        if (filling != nullptr) {
            said += *filling;
        } else {
            said.append(text, open, close + 1 - open);
        }
        // Scanning resumes in the template, not in the inserted text, so braces inside a filling
        // are never expanded.
        at = close + 1;
    }
    said.append(text, at);
    return said;
}

std::string_view text_of(Language language, Message id) {
    return message_texts[static_cast<std::size_t>(language)][static_cast<std::size_t>(id)];
}

}  // namespace

Language language_of_locale(std::string_view locale) {
    if (locale.size() < 2 || locale.substr(0, 2) != "sl") return Language::english;
    if (locale.size() == 2) return Language::slovenian;
    const char after = locale[2];
    // The separator test keeps longer codes out: "sl_SI" is Slovenian, "slk" is English.
    return after == '_' || after == '-' || after == '.' || after == '@' ? Language::slovenian : Language::english;
}

std::optional<Language> chosen_language(std::optional<std::string_view> asked, std::string_view system_locale) {
    if (!asked) return language_of_locale(system_locale);
    if (*asked == "sl") return Language::slovenian;
    if (*asked == "en") return Language::english;
    return std::nullopt;
}

void speak(Language language) { run_language = language; }
Language spoken() { return run_language; }

std::string say(Language language, Message id, std::initializer_list<Filling> fillings) {
    const std::string_view text = text_of(language, id);
    return filled(text.substr(0, text.find('\0')), fillings);
}

std::string say_count(Language language, Message id, std::uint64_t count, std::initializer_list<Filling> fillings) {
    // The forms stand one after another, each ended by a NUL byte; a message without forms
    // is its own only form.
    std::string_view forms = text_of(language, id);
    for (std::size_t form = plural_form(static_cast<std::size_t>(language), count); form > 0; --form) {
        const std::size_t end = forms.find('\0');
        // Stops at the last form when the index exceeds the forms present; stepping past its
        // closing NUL would leave an empty text.
        if (end == std::string_view::npos || end + 1 == forms.size()) break;
        forms.remove_prefix(end + 1);
    }
    const std::string number = std::to_string(count);
    return filled(forms.substr(0, forms.find('\0')), fillings, number);
}

}  // namespace ploskvin::prep
