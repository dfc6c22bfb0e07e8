// What every fuzz target shares: a failed invariant that stops the fuzzer with a message,
// a reader of the fuzz input's bytes, a folder of its own for the files a target writes, and
// the fixed reason texts of the free-format reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace ploskvin::fuzz {

// A broken invariant: the message goes to the error stream and the fuzzer records the input.
[[noreturn]] inline void fail(const std::string& message) {
    std::fprintf(stderr, "\nINVARIANT BROKEN: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const std::string& message) {
    if (!holds) fail(message);
}

// A new folder in the temporary directory, named from `prefix`, removed with all it holds
// when it goes (a target keeps one for its whole run).
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Takes what it needs from the front of the fuzz input; an exhausted input gives zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool flag() { return (byte() & 1) != 0; }
    // A whole number in [low, high].
    std::uint32_t in(std::uint32_t low, std::uint32_t high) {
        const std::uint32_t raw = static_cast<std::uint32_t>(byte()) | static_cast<std::uint32_t>(byte()) << 8;
        return low + raw % (high - low + 1);
    }
    std::uint64_t u64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return value;
    }
    template <std::size_t N>
    const char* pick(const char* const (&choices)[N]) { return choices[byte() % N]; }
    bool empty() const { return at_ >= size_; }
    std::string_view rest() {
        const std::string_view all(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
        at_ = size_;
        return all;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// `text` is `pattern` with its one "%d" replaced by a decimal number in [1, most]; the
// number goes to `number`.
inline bool matches_numbered(std::string_view text, std::string_view pattern, int most, int& number) {
    const std::size_t hole = pattern.find("%d");
    const std::string_view before = pattern.substr(0, hole);
    const std::string_view after = pattern.substr(hole + 2);
    if (text.size() <= before.size() + after.size()) return false;
    if (text.substr(0, before.size()) != before) return false;
    if (text.substr(text.size() - after.size()) != after) return false;
    const std::string_view digits = text.substr(before.size(), text.size() - before.size() - after.size());
    if (digits.empty() || digits.size() > 6 || digits[0] == '0') return false;
    number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= most;
}

// The reason texts the free-format reader may give for a failure. `item` is the item number
// the text names (0 when it names none).
inline bool is_reader_reason(std::string_view reason, int item_count, bool has_text_item, int& item) {
    item = 0;
    if (reason == "Error during floating point read") return true;
    if (has_text_item && reason == "Read type CHARACTER where REAL was expected for item 2") {
        item = 2;
        return true;
    }
    for (const std::string_view pattern :
         {std::string_view("Bad real number in item %d of list input"), std::string_view("Zero repeat count in item %d of list input"),
          std::string_view("Repeat count overflow in item %d of list input")}) {
        if (matches_numbered(reason, pattern, item_count, item)) return true;
    }
    // Only a text item can be a delimited text.
    return has_text_item && matches_numbered(reason, "Invalid string input in item %d", 1, item);
}

}  // namespace ploskvin::fuzz
