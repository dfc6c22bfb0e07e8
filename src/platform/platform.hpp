// Every call into the operating system that the program makes goes through
// this file: opening and identifying files, raw reads and writes, cutting a
// file, the floating-point status flags, the backtrace and the process exit.
// Porting the program to another system means rewriting platform_posix.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ploskvin::platform {

inline constexpr int stdin_fd = 0;
inline constexpr int stdout_fd = 1;

// One identity per file, whatever path reaches it (hard and symbolic links included).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Identity of the file a path names, following symbolic links; empty when the path names no file.
std::optional<FileIdentity> identity_of_path(const std::string& path);
// Identity of an open file; empty when the system cannot tell (the console units are then
// compared by name).
std::optional<FileIdentity> identity_of_handle(int fd);

enum class OpenMode { read_write, read_only, write_only };

struct OpenResult {
    int fd = -1;     // the handle, or -1
    int error = 0;   // the system's error number when fd is -1
};

// Opens without ever emptying or shortening the file; `create` makes a missing file
// (readable and writable by its owner). An interrupted open is repeated.
OpenResult open_file(const std::string& path, OpenMode mode, bool create);

// The system refused access: permission denied, operation not permitted, read-only file system.
bool is_access_refused(int error);
bool is_permission_or_missing(int error);

bool is_regular_file(int fd);
// Size of an open file in bytes (0 when the system cannot tell).
std::uint64_t file_size(int fd);

// Reads up to `size` bytes, waiting for them when the handle is non-blocking; returns the
// count (0 at the end of the file) or -errno.
long read_some(int fd, char* buffer, std::size_t size);
// True when a read of `fd` would not wait (bytes, the end of the file or an error are there).
bool input_at_hand(int fd);
// Writes all bytes, repeating short and interrupted writes and waiting when the handle is
// non-blocking; returns 0 or errno.
int write_all(int fd, const char* data, std::size_t size);
// Sets the end of the file at `length` bytes; returns 0 or errno.
int cut_file(int fd, std::uint64_t length);
// Releases the handle; returns 0 or errno.
int close_file(int fd);

// The system's description of an error number.
std::string error_text(int error);

// Bytes to the error stream, unbuffered; failures are ignored.
void write_error_stream(std::string_view text);
// The frame listing of the calling thread, one line each, numbered from 0, to the error stream.
void write_backtrace();

// A standard stream the program was started without is connected to the null device, so
// that no file the program opens takes its place and receives console text.
void open_missing_standard_streams();

// A closed pipe must not kill the run, and a file-size limit must reach the program as a
// refused write instead of a signal.
void ignore_broken_pipe_and_file_size_signals();

// The processor's sticky floating-point exception flags.
struct FloatingPointFlags {
    bool invalid = false;
    bool denormal = false;
    bool divide_by_zero = false;
    bool overflow = false;
    bool underflow = false;
    bool any() const { return invalid || denormal || divide_by_zero || overflow || underflow; }
    friend bool operator==(const FloatingPointFlags&, const FloatingPointFlags&) = default;
};
// Masks every exception and clears every flag.
void reset_floating_point();
FloatingPointFlags floating_point_flags();
// Clears the flags raised since `before`, leaving those already raised then.
void restore_floating_point_flags(const FloatingPointFlags& before);

[[noreturn]] void exit_process(int status);

}  // namespace ploskvin::platform
