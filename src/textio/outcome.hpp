// What a read of a byte buffer comes to: done, the end of the file, or a failure with the
// rule the bytes broke and the item (from 1) where they broke it. The reason text that the
// fatal diagnostic shows is built from these, here alone (Outcome::reason): a caller that
// wants a fact asks the kind and the item, never the text.
#pragma once

#include <cstdint>
#include <string>

namespace ploskvin::textio {

enum class Status : std::uint8_t { done, end_of_file, failure };

// The rule a failed read broke.
enum class ReadFault : std::uint8_t {
    none,
    bad_number,        // a text that is no number where a double is read
    no_digits,         // a number without a digit before its exponent
    zero_repeat,       // a repeat count of 0
    repeat_overflow,   // a repeat count above the limit
    bad_text_end,      // a delimited text followed by something other than a separator
    text_for_real,     // a repeat count carried a text on to a double item
    real_for_text,     // a repeat count carried a number on to a text item
};

struct Outcome {
    Status status = Status::done;
    ReadFault fault = ReadFault::none;  // set only for a failure
    std::uint32_t item = 0;             // a failure: the item (from 1) whose value broke the rule

    static constexpr Outcome done() { return {}; }
    static constexpr Outcome end_of_file() { return {Status::end_of_file, ReadFault::none, 0}; }
    static constexpr Outcome failure(ReadFault fault, std::uint32_t item) { return {Status::failure, fault, item}; }

    constexpr bool ok() const { return status == Status::done; }
    // The reason line of the diagnostic: "End of file", or the failure's text naming its item.
    std::string reason() const;
};

}  // namespace ploskvin::textio
