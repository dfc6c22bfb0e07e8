#include "ploskvin-prep/messages.hpp"

namespace ploskvin::prep {

namespace {

Language run_language = Language::english;

}  // namespace

Language language_of_locale(std::string_view locale) {
    if (locale.size() < 2 || locale.substr(0, 2) != "sl") return Language::english;
    if (locale.size() == 2) return Language::slovenian;
    const char after = locale[2];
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
    const std::string_view text = message_texts[static_cast<std::size_t>(language)][static_cast<std::size_t>(id)];
    std::string said;
    said.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) break;
        said.append(text, at, open - at);
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const Filling* filling = nullptr;
        for (const Filling& candidate : fillings) {
            if (candidate.first == name) filling = &candidate;
        }
        if (filling != nullptr) {
            said += filling->second;
        } else {
            said.append(text, open, close + 1 - open);
        }
        at = close + 1;
    }
    said.append(text, at);
    return said;
}

}  // namespace ploskvin::prep
