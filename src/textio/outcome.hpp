// What a read of a byte buffer comes to: done, the end of the file, or a
// failure with the reason text that the fatal diagnostic shows.
#pragma once

#include <string>
#include <utility>

namespace ploskvin::textio {

enum class Status { done, end_of_file, failure };

struct Outcome {
    Status status = Status::done;
    std::string reason;  // set only for a failure (and "End of file" for the end of the file)

    static Outcome done() { return {}; }
    static Outcome end_of_file() { return {Status::end_of_file, "End of file"}; }
    static Outcome failure(std::string reason) { return {Status::failure, std::move(reason)}; }

    bool ok() const { return status == Status::done; }
};

}  // namespace ploskvin::textio
