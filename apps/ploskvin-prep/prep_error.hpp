// A condition that stops a command before it can give an answer (exit status 2).
#pragma once

#include <stdexcept>
#include <string>

namespace ploskvin::prep {

class PrepError : public std::runtime_error {
public:
    explicit PrepError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace ploskvin::prep
