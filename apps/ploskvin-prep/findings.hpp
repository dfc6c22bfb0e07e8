// Findings of a check, by kind: each kind shows its first lines, then how many more there
// are, so that a big file is summarised instead of flooding the screen.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"

namespace ploskvin::prep {

class Findings {
public:
    static constexpr std::size_t shown_per_kind = 20;

    explicit Findings(std::ostream& out, std::size_t shown = shown_per_kind) : out_(&out), shown_(shown) {}

    // A kind of finding, named in the summary by `counted`, a message with plural forms
    // ("{count} name cut", "{count} names cut"), and after the lines it did not show by
    // `label` ("names cut"), both in the language of the run.
    int kind(Message counted, Message label) {
        kinds_.push_back({counted, label, 0});
        return static_cast<int>(kinds_.size()) - 1;
    }
    // One finding: written while its kind has shown fewer than its first lines.
    void add(int kind, const std::string& text) {
        if (kinds_[static_cast<std::size_t>(kind)].count++ < shown_) write(kind, text);
    }
    // The same, its text made by `make_text` only when it is written: a big file's findings
    // of a kind are counted past its first lines, not worded.
    template <class MakeText>
        requires std::is_invocable_r_v<std::string, MakeText&>
    void add(int kind, MakeText&& make_text) {
        if (kinds_[static_cast<std::size_t>(kind)].count++ < shown_) write(kind, make_text());
    }
    // Findings of the same kinds that come after these, held instead of written, for lines
    // checked beside them (see take_after).
    Findings held_after() const {
        Findings later(*out_, shown_);
        later.kinds_ = kinds_;
        for (Kind& k : later.kinds_) k.count = 0;
        later.holding_ = true;
        return later;
    }
    // The findings `later` held, in its order, as if they had been added here; `later` is
    // emptied for the lines after.
    void take_after(Findings& later) {
        std::vector<std::size_t> taken(kinds_.size(), 0);
        for (const auto& [kind, text] : later.held_) {
            const auto k = static_cast<std::size_t>(kind);
            if (kinds_[k].count + taken[k]++ < shown_) write(kind, text);
        }
        for (std::size_t k = 0; k < kinds_.size(); ++k) {
            kinds_[k].count += later.kinds_[k].count;
            later.kinds_[k].count = 0;
        }
        later.held_.clear();
    }
    std::size_t count(int kind) const { return kinds_[static_cast<std::size_t>(kind)].count; }
    std::size_t total() const {
        std::size_t sum = 0;
        for (const Kind& k : kinds_) sum += k.count;
        return sum;
    }
    // "... and N more lines like this (label)" for every kind with more than it showed.
    void close() {
        for (const Kind& k : kinds_) {
            if (k.count > shown_) {
                *out_ << say_count(Message::findings_more_like_this, k.count - shown_, {{"kind", say(k.label)}})
                     << "\n";
            }
        }
    }
    // "3 names cut, 2 decimal commas" over the kinds found but `left_aside`, in the order
    // they were made.
    std::string counts(int left_aside = -1) const {
        std::string text;
        for (std::size_t n = 0; n < kinds_.size(); ++n) {
            const Kind& k = kinds_[n];
            if (k.count == 0 || static_cast<int>(n) == left_aside) continue;
            if (!text.empty()) text += ", ";
            text += say_count(k.counted, k.count);
        }
        return text;
    }

private:
    struct Kind {
        Message counted;
        Message label;
        std::size_t count;
    };
    std::ostream* out_;
    std::size_t shown_;
    std::vector<Kind> kinds_;
    bool holding_ = false;
    std::vector<std::pair<int, std::string>> held_;  // the findings to write, when holding_

    void write(int kind, std::string text) {
        if (holding_) {
            held_.emplace_back(kind, std::move(text));
        } else {
            *out_ << text << "\n";
        }
    }
};

// The results' name columns seen so far, each with the first name that showed so: names
// that differ but show alike cannot be told apart in the results.
class ShownNames {
public:
    // Empty when `shown` (the name column, as wide as the results show it) is new or came from
    // the same `name`; else "the name 'B-12a' shows as 'B-12' in the results, like 'B-12b' on
    // line 4", with `shown_as` for the column.
    std::string alike(const std::string& shown, std::string_view shown_as, std::size_t line, const std::string& name) {
        const auto [seen, inserted] = first_.try_emplace(shown, line, name);
        if (inserted || seen->second.second == name) return {};
        return say(Message::findings_names_alike, {{"name", show_text(name)},
                                                   {"shown", show_text(shown_as)},
                                                   {"other", show_text(seen->second.second)},
                                                   {"line", std::to_string(seen->second.first)}});
    }

private:
    // Shown text -> (line, whole name).
    std::map<std::string, std::pair<std::size_t, std::string>> first_;
};

}  // namespace ploskvin::prep
