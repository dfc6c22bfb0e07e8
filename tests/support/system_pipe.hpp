// A pipe of the system for tests that feed a reader or watch a writer of the text layer
// directly; everything else they do with it goes through the platform interface.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <stdexcept>

#include "platform/platform.hpp"

namespace ploskvin::testing {

struct SystemPipe {
    platform::Handle read_end;
    platform::Handle write_end;
};

inline SystemPipe make_pipe() {
#ifdef _WIN32
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, nullptr, 0)) throw std::runtime_error("CreatePipe failed");
    return {platform::Handle::from_native(reinterpret_cast<std::intptr_t>(read_end)),
            platform::Handle::from_native(reinterpret_cast<std::intptr_t>(write_end))};
#else
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    return {platform::Handle::from_native(fds[0]), platform::Handle::from_native(fds[1])};
#endif
}

}  // namespace ploskvin::testing
