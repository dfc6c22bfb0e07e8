// ploskvin-prep's messages: the language chosen for a run, and the catalogs' texts with
// their placeholders filled in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ploskvin-prep/messages.hpp"
#include "prep_run.hpp"

namespace {

using ploskvin::prep::Language;
using ploskvin::prep::Message;

TEST(Messages, TheLocaleNamesTheLanguage) {
    struct Case {
        std::string_view locale;
        Language language;
    };
    const Case cases[] = {
        {"sl_SI.UTF-8", Language::slovenian}, {"sl_SI", Language::slovenian},   {"sl", Language::slovenian},
        {"sl-SI", Language::slovenian},       {"sl@latin", Language::slovenian}, {"sl.UTF-8", Language::slovenian},
        {"", Language::english},              {"C", Language::english},          {"POSIX", Language::english},
        {"C.UTF-8", Language::english},       {"en_GB.UTF-8", Language::english}, {"de_AT.UTF-8", Language::english},
        {"slk", Language::english},           {"sk_SK", Language::english},      {"hr_HR.UTF-8", Language::english},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ploskvin::prep::language_of_locale(c.locale), c.language) << "'" << c.locale << "'";
    }
}

TEST(Messages, TheLangOptionOverridesTheSystem) {
    using ploskvin::prep::chosen_language;
    EXPECT_EQ(chosen_language(std::nullopt, "sl_SI.UTF-8"), Language::slovenian);
    EXPECT_EQ(chosen_language(std::nullopt, "en_US.UTF-8"), Language::english);
    EXPECT_EQ(chosen_language("en", "sl_SI.UTF-8"), Language::english);
    EXPECT_EQ(chosen_language("sl", "C"), Language::slovenian);
    EXPECT_EQ(chosen_language("de", "sl_SI.UTF-8"), std::nullopt);
    EXPECT_EQ(chosen_language("", "sl_SI.UTF-8"), std::nullopt);
}

TEST(Messages, PlaceholdersAreFilledByName) {
    using ploskvin::prep::say;
    EXPECT_EQ(say(Language::english, Message::unknown_command, {{"command", "foo"}}), "unknown command foo");
    EXPECT_EQ(say(Language::slovenian, Message::unknown_command, {{"command", "nič"}}), "neznan ukaz nič");
    // Slovenian letters reach the text as UTF-8.
    EXPECT_EQ(say(Language::slovenian, Message::check_points_arguments), "check-points sprejme eno datoteko TOČK");
    // A placeholder without a filling shows as written; fillings it does not name are unused.
    EXPECT_EQ(say(Language::english, Message::unknown_option, {{"other", "x"}}), "unknown option {option}");
    // A filling is taken as it is, braces and all.
    EXPECT_EQ(say(Language::english, Message::refused, {{"reason", "{reason}"}}),
              "ploskvin-prep: {reason} (ploskvin-prep --help lists the commands)");
}

TEST(Messages, ACountTakesItsPluralForm) {
    using ploskvin::prep::say_count;
    struct Case {
        unsigned long count;
        std::string_view english;
        std::string_view slovenian;
    };
    const Case cases[] = {
        {0, "0 lines", "0 vrstic"},       {1, "1 line", "1 vrstica"},         {2, "2 lines", "2 vrstici"},
        {3, "3 lines", "3 vrstice"},      {4, "4 lines", "4 vrstice"},        {5, "5 lines", "5 vrstic"},
        {11, "11 lines", "11 vrstic"},    {101, "101 lines", "101 vrstica"},  {102, "102 lines", "102 vrstici"},
        {104, "104 lines", "104 vrstice"}, {111, "111 lines", "111 vrstic"}, {1001, "1001 lines", "1001 vrstica"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(say_count(Language::english, Message::lines, c.count), c.english);
        EXPECT_EQ(say_count(Language::slovenian, Message::lines, c.count), c.slovenian);
    }
}

TEST(Messages, EveryMessageHasATextInEveryLanguage) {
    for (std::size_t language = 0; language < ploskvin::prep::language_count; ++language) {
        for (std::size_t id = 0; id < ploskvin::prep::message_count; ++id) {
            EXPECT_FALSE(ploskvin::prep::message_texts[language][id].empty())
                << ploskvin::prep::message_ids[id] << " in language " << language;
        }
    }
}

// The program as a user starts it: the language from the locale variables (the first of
// LC_ALL, LC_MESSAGES and LANG that is set), --lang over them, English for a language
// without a catalog.
TEST(Messages, TheRunSpeaksTheLanguageItWasGiven) {
    struct Case {
        std::string label;
        std::string locale;  // the run's locale variables (Linux only)
        std::string arguments;
        int status;
        std::string err;
    };
    const std::string english = "ploskvin-prep: unknown command zemlja (ploskvin-prep --help lists the commands)\n";
    const std::string slovenian = "ploskvin-prep: neznan ukaz zemlja (ploskvin-prep --help izpiše ukaze)\n";
    const std::vector<Case> cases{
        {"LANG Slovenian", "LANG=sl_SI.UTF-8", "zemlja", 2, slovenian},
        {"LC_MESSAGES over LANG", "LC_MESSAGES=sl_SI.UTF-8 LANG=en_GB.UTF-8", "zemlja", 2, slovenian},
        {"LC_ALL over the others", "LC_ALL=C LC_MESSAGES=sl_SI.UTF-8 LANG=sl_SI.UTF-8", "zemlja", 2, english},
        {"an empty LC_ALL counts as unset", "LC_ALL= LANG=sl_SI", "zemlja", 2, slovenian},
        {"no catalog: English", "LANG=de_AT.UTF-8", "zemlja", 2, english},
        {"no locale at all: English", "", "zemlja", 2, english},
        {"--lang en over a Slovenian system", "LANG=sl_SI.UTF-8", "--lang en zemlja", 2, english},
        {"--lang sl over an English system", "LANG=en_US.UTF-8", "zemlja --lang sl", 2, slovenian},
        {"--lang without a catalog", "LANG=sl_SI.UTF-8", "--lang de zemlja", 2,
         "ploskvin-prep: --lang sprejme sl ali en, ne de (ploskvin-prep --help izpiše ukaze)\n"},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        // Windows takes the language from the user's interface language, not from variables.
        if (c.arguments.find("--lang en") == std::string::npos && c.arguments.find("--lang sl") == std::string::npos)
            continue;
#endif
        ploskvin::testing::WorkDir dir;
        // "no locale at all" runs with the variables taken away: an empty assignment stands in.
        const auto run = ploskvin::testing::run_prep(dir, c.arguments, c.locale.empty() ? "LC_CTYPE=" : c.locale);
        EXPECT_EQ(run.status, c.status) << c.label;
        EXPECT_EQ(run.err, c.err) << c.label;
        EXPECT_EQ(run.out, "") << c.label;
    }
}

}  // namespace
