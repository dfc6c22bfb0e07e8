// Every call into the operating system that the program makes goes through
// this interface: opening and identifying files, raw reads and writes, cutting a
// file, the floating-point status flags and the backtrace. The process is never ended
// here: a run ends by returning its exit status to the program's main.
// Each system has its own implementation (posix.cpp, windows.cpp); the x86
// floating-point flag code is shared by both (fpu_x86.cpp). Nothing above this
// layer learns which system it runs on: handles and errors are opaque here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ploskvin::platform {

// An open file or standard stream of the system. Only this layer (and tests that
// create system objects of their own) looks at the value inside.
class Handle {
public:
    constexpr Handle() = default;
    static constexpr Handle from_native(std::intptr_t value) {
        Handle handle;
        handle.value_ = value;
        return handle;
    }
    constexpr std::intptr_t native() const { return value_; }
    constexpr bool valid() const { return value_ != -1; }
    friend constexpr bool operator==(Handle, Handle) = default;

private:
    std::intptr_t value_ = -1;
};

// A failure the system reported; empty (false) when there was none. Above this layer it
// is only tested, classified by the functions below and turned into text.
class Error {
public:
    constexpr Error() = default;
    static constexpr Error from_native(std::uint32_t code) {
        Error error;
        error.code_ = code;
        return error;
    }
    constexpr std::uint32_t native() const { return code_; }
    explicit constexpr operator bool() const { return code_ != 0; }
    friend constexpr bool operator==(Error, Error) = default;

private:
    std::uint32_t code_ = 0;
};

// The standard streams of the process.
Handle standard_input();
Handle standard_output();
Handle standard_error();

// One identity per file, whatever path reaches it (hard and symbolic links included).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Identity of the file a path names, following symbolic links; empty when the path names no file.
std::optional<FileIdentity> identity_of_path(const std::string& path);
// Identity of an open file; empty when the system cannot tell (the console units are then
// compared by name).
std::optional<FileIdentity> identity_of_handle(Handle handle);

enum class OpenMode { read_write, read_only, write_only };

struct OpenResult {
    Handle handle;  // valid on success
    Error error;    // the reason when the handle is not valid
};

// Opens without ever emptying or shortening the file; `create` makes a missing file
// (readable and writable by its owner). An interrupted open is repeated. The path is
// the bytes the user typed, relative to the working directory unless absolute.
// On Windows those bytes are text as the standard input delivers it: UTF-8 when it is a
// console (read_some), otherwise in the console's input code page (the ANSI code page
// without a console); and a path that begins and ends with a double quote (Explorer's
// "Copy as path") names the file without them, since no file name there can hold one.
// Elsewhere every byte is part of the name.
OpenResult open_file(const std::string& path, OpenMode mode, bool create);

// The system refused access: permission denied, operation not permitted, read-only file system.
bool is_access_refused(Error error);
// Permission denied, operation not permitted, or no such file.
bool is_permission_or_missing(Error error);

// A regular disk file, as opposed to a console, pipe or device.
bool is_regular_file(Handle handle);
// Size of an open file in bytes (0 when the system cannot tell).
std::uint64_t file_size(Handle handle);

struct ReadResult {
    std::size_t count = 0;  // 0 at the end of the file
    Error error;            // set when the read failed (count is then 0)
};
// Reads up to `size` bytes, waiting for them when the handle is non-blocking. A console
// that the user ends (Ctrl-D or Ctrl-Z at the start of a line) reads as the end of the file.
// A Windows console is read as typed, in UTF-16, and delivered in UTF-8 whatever its code
// pages; files and pipes deliver their bytes unchanged.
ReadResult read_some(Handle handle, char* buffer, std::size_t size);
// True when a read of `handle` would not wait (bytes, the end of the file or an error are
// there); false also when the system cannot tell.
bool input_at_hand(Handle handle);
// Writes all bytes unchanged, repeating short and interrupted writes and waiting when the
// handle is non-blocking.
Error write_all(Handle handle, const char* data, std::size_t size);
// Sets the end of the file at `length` bytes, which is also where the next write goes.
Error cut_file(Handle handle, std::uint64_t length);
// Releases the handle.
Error close_file(Handle handle);

// For the companion program, which names its files by paths of the standard library
// (argument_path), reads them at places and replaces them whole. open_path opens as
// open_file does; the path's own form reaches the system (wide on Windows); opening for
// reading never waits (a pipe without a writer opens at once, and reads wait as usual).
OpenResult open_path(const std::filesystem::path& path, OpenMode mode, bool create);
// Whether the path names a file (or a directory), following symbolic links.
bool path_exists(const std::filesystem::path& path);
// Reads up to `size` bytes from byte `offset` of a disk file (count 0 at or past its end).
ReadResult read_at(Handle handle, std::uint64_t offset, char* buffer, std::size_t size);
// Gives the file `from` the name `to` in one step, replacing a file of that name.
Error replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes the file `path`.
Error remove_file(const std::filesystem::path& path);

// What a name in a folder stands for, told without opening the file (so a pipe or device
// is never waited on): whether the name is there, whether it is a symbolic link, and the
// kind and identity of the file it leads to (links followed).
enum class FileKind { missing, regular, directory, pipe, device, other };
struct PathStatus {
    bool exists = false;                   // the name is there, a dangling link included
    bool symbolic_link = false;            // the name is a symbolic link (on Windows: a reparse point
                                           // that stands for another name, a junction too)
    FileKind kind = FileKind::missing;     // what it leads to; missing for a dangling link; other
                                           // for a socket
    std::optional<FileIdentity> identity;  // of what it leads to
};
PathStatus path_status(const std::filesystem::path& path);
// Creates `path` as a new, empty file open for writing. Fails (is_name_taken) when anything
// already has that name, a symbolic link or a dangling one included, so that no existing
// file is ever opened, emptied or written through it.
OpenResult create_new_file(const std::filesystem::path& path);
// The failure of create_new_file when the name is already there.
bool is_name_taken(Error error);

// Made files taking their names: a new file beside the output, named for the run, takes
// the output's name in one step, and only a name that is not there unless replacing was asked.
//
// The number of this process, which no other process running has.
std::uint64_t process_id();
// Gives the file `from` the name `to` in one step that fails (is_name_taken) when anything
// has the name `to`, a symbolic link included, so that of two runs making the same new name
// one is refused. Where the file system cannot rename so (Linux: renameat2 with
// RENAME_NOREPLACE refused), a hard link to `to` then removing `from` does the same.
Error rename_new(const std::filesystem::path& from, const std::filesystem::path& to);
// A regular file in a folder (symbolic links not followed) and its size in bytes.
struct FolderFile {
    std::filesystem::path name;  // without the folder
    std::uint64_t size = 0;
};
// The regular files of `folder` ("" for the working folder) whose names begin with
// `prefix`, in no particular order; none when the folder cannot be read.
std::vector<FolderFile> files_beginning_with(const std::filesystem::path& folder, const std::filesystem::path& prefix);

// The system's description of an error, in English, the same text on every system.
std::string error_text(Error error);

// Text to an error stream, unbuffered; failures are ignored. A Windows console shows names
// typed on the console as they were typed; anywhere else the bytes go as they are.
void write_error_text(Handle errors, std::string_view text);
// UTF-8 text to a standard stream: a Windows console shows it as the letters it holds
// (through the console's wide-character output, whatever its code page); anywhere else the
// bytes go as a text stream of the C runtime writes them (on Windows each line feed as
// CR LF). The error of a write that fails.
Error write_text(Handle stream, std::string_view utf8_text);
// The frame listing of the calling thread, one line each, numbered from 0, written to
// `errors` line by line as it is made: "#N  0x" and the full address, then " in " and the
// routine's name where known. Failures to write are ignored.
void write_backtrace(Handle errors);

// The arguments the program was started with, without its own name. On Windows they are
// taken from the wide command line and given in UTF-8, letters beyond the ANSI code page
// included; elsewhere they are the bytes given.
std::vector<std::string> program_arguments(int argc, char** argv);
// A file named by an argument of program_arguments, as a path of the standard library: on
// Windows the UTF-8 decoded, and a name that begins and ends with a double quote taken
// without them (as open_file does); elsewhere every byte as given.
std::filesystem::path argument_path(const std::string& argument);

// The running program's own file, as a full path (on Linux /proc/self/exe's target; on
// Windows the module's file name); empty when the system cannot tell. Files that ship
// beside the program are found from it, never from the working folder.
std::filesystem::path executable_path();

// The name of the user's locale for messages: on Windows the user interface language as a
// locale name ("sl-SI"); elsewhere the first set of LC_ALL, LC_MESSAGES and LANG
// ("sl_SI.UTF-8"). Empty when none is set.
std::string user_locale();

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
};
// Masks every exception and clears every flag.
void reset_floating_point();
FloatingPointFlags floating_point_flags();

}  // namespace ploskvin::platform
