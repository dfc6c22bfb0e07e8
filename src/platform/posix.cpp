// POSIX (Linux, glibc) implementation of the platform interface.
#include "platform/platform.hpp"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploskvin::platform {

namespace {
// A Handle carries the file descriptor itself, so the -1 of an empty Handle is also a number that
// system calls refuse with EBADF.
int fd_of(Handle handle) { return static_cast<int>(handle.native()); }
Handle handle_of(int fd) { return Handle::from_native(fd); }
// An Error carries the errno value unchanged. No errno value is 0, so the empty Error cannot be
// mistaken for a failure.
Error error_of(int number) { return Error::from_native(static_cast<std::uint32_t>(number)); }
int number_of(Error error) { return static_cast<int>(error.native()); }

// The system reads a path up to its first NUL byte: a name holding one names no file,
// rather than the file its first bytes name.
bool names_a_path(const std::string& path) { return path.find('\0') == std::string::npos; }
}  // namespace

Handle standard_input() { return handle_of(STDIN_FILENO); }
Handle standard_output() { return handle_of(STDOUT_FILENO); }
Handle standard_error() { return handle_of(STDERR_FILENO); }

// Device number and inode number together name the file. An inode number alone repeats from one
// file system to the next. stat follows symbolic links, so a link and its target compare equal.
std::optional<FileIdentity> identity_of_path(const std::string& path) {
    if (!names_a_path(path)) return std::nullopt;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> identity_of_handle(Handle handle) {
    struct stat status {};
    if (::fstat(fd_of(handle), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

// A path with a NUL byte is refused as EINVAL before the system can cut it short.
OpenResult open_file(const std::string& path, OpenMode mode, bool create) {
    if (!names_a_path(path)) return {Handle{}, error_of(EINVAL)};
    // O_CLOEXEC keeps the descriptor from passing to a program started by exec. O_TRUNC is left
    // out for each mode, which is what keeps existing contents.
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::read_write: flags |= O_RDWR; break;
        case OpenMode::read_only: flags |= O_RDONLY; break;
        case OpenMode::write_only: flags |= O_WRONLY; break;
    }
    // With read_only, `create` has no effect and a missing file comes back as ENOENT. Otherwise
    // the 0666 below is reduced by the process's umask: with 022 a new file gets 0644.
    if (create && mode != OpenMode::read_only) flags |= O_CREAT;
    for (;;) {
        const int fd = ::open(path.c_str(), flags, 0666);
        if (fd >= 0) return {handle_of(fd), Error{}};
        if (errno != EINTR) return {Handle{}, error_of(errno)};
    }
}

bool is_access_refused(Error error) {
    const int number = number_of(error);
    return number == EACCES || number == EPERM || number == EROFS;
}

// Unlike is_access_refused, this takes in ENOENT and leaves out EROFS, so the two are not
// interchangeable.
bool is_permission_or_missing(Error error) {
    const int number = number_of(error);
    return number == EACCES || number == EPERM || number == ENOENT;
}

bool is_regular_file(Handle handle) {
    struct stat status {};
    return ::fstat(fd_of(handle), &status) == 0 && S_ISREG(status.st_mode);
}

// A size of 0 stands both for an empty file and for a failed fstat.
std::uint64_t file_size(Handle handle) {
    struct stat status {};
    if (::fstat(fd_of(handle), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

namespace {
// A handle inherited in non-blocking mode has nothing to offer, or no room, yet: wait.
bool waited_for(int fd, short events) {
    // This reads the errno left by the caller's failed read or write, so no other call may come
    // between the two. For any other error it returns false with errno untouched, and the caller
    // reports that one.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd ready{fd, events, 0};
    for (;;) {
        // There is no time limit. poll also returns for a hang-up or an error on the descriptor;
        // true then means "try again", and the repeated read or write brings out the real result.
        if (::poll(&ready, 1, -1) >= 0) return true;
        if (errno != EINTR) {
            errno = EAGAIN;  // the failure reported is the one of the read or write
            return false;
        }
    }
}
}  // namespace

ReadResult read_some(Handle handle, char* buffer, std::size_t size) {
    const int fd = fd_of(handle);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        // A short count is a success: asked for 4096 bytes, a pipe holding 10 gives 10. A count of
        // 0 means the end of the file, so a caller must not pass a size of 0, which gives the same
        // answer.
        if (got >= 0) return {static_cast<std::size_t>(got), Error{}};
        // The order matters: an interrupted read is repeated at once, and waited_for is asked only
        // about the other errors. When it returns false, errno still holds the reason to report.
        if (errno != EINTR && !waited_for(fd, POLLIN)) return {0, error_of(errno)};
    }
}

bool input_at_hand(Handle handle) {
    pollfd ready{fd_of(handle), POLLIN, 0};
    for (;;) {
        // A timeout of 0 makes poll answer at once. A closed writer or an error counts as ready
        // too, since poll reports those without being asked and a read would not wait.
        const int count = ::poll(&ready, 1, 0);
        if (count >= 0) return count > 0;
        // Unable to tell: a read will show what is there.
        if (errno != EINTR) return true;
    }
}

// Sends what is left until nothing is: if 4 of 10 bytes are taken, the next write starts at byte 4
// with 6 to go. After a failure the earlier pieces stay written, and their count is not returned.
// A size of 0 succeeds without a system call.
Error write_all(Handle handle, const char* data, std::size_t size) {
    const int fd = fd_of(handle);
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR || waited_for(fd, POLLOUT)) continue;
            return error_of(errno);
        }
        // A write that takes nothing and reports no error would repeat forever, so it is turned
        // into an input/output error.
        if (put == 0) return error_of(EIO);
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return Error{};
}

Error cut_file(Handle handle, std::uint64_t length) {
    for (;;) {
        if (::ftruncate(fd_of(handle), static_cast<off_t>(length)) == 0) return Error{};
        if (errno != EINTR) return error_of(errno);
    }
}

Error close_file(Handle handle) {
    // On Linux the handle is released even when close reports an error; never retry.
    return ::close(fd_of(handle)) == 0 ? Error{} : error_of(errno);
}

OpenResult open_path(const std::filesystem::path& path, OpenMode mode, bool create) {
    // Opening for writing goes the ordinary way: with O_NONBLOCK, a FIFO that has no reader would
    // fail with ENXIO instead of waiting for one.
    if (mode != OpenMode::read_only) return open_file(path.string(), mode, create);
    if (!names_a_path(path.string())) return {Handle{}, error_of(EINVAL)};
    // A FIFO without a writer would hold a blocking open forever: open without waiting,
    // then read as usual.
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            // O_NONBLOCK was wanted for the open alone. It is cleared with the other status flags
            // kept, so that later reads wait for data.
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            return {handle_of(fd), Error{}};
        }
        if (errno != EINTR) return {Handle{}, error_of(errno)};
    }
}

PathStatus path_status(const std::filesystem::path& path) {
    PathStatus result;
    if (!names_a_path(path.string())) return result;
    struct stat status {};
    // lstat looks at the name itself, so a dangling link still counts as existing. For anything
    // but a link, this same status also supplies the kind and identity below.
    if (::lstat(path.c_str(), &status) != 0) return result;
    result.exists = true;
    result.symbolic_link = S_ISLNK(status.st_mode);
    // For a link, stat overwrites the status with that of the target. If that fails, the result
    // keeps exists and symbolic_link true, with kind missing and no identity.
    if (result.symbolic_link && ::stat(path.c_str(), &status) != 0) return result;  // dangling
    result.kind = S_ISREG(status.st_mode)                             ? FileKind::regular
                  : S_ISDIR(status.st_mode)                           ? FileKind::directory
                  : S_ISFIFO(status.st_mode)                          ? FileKind::pipe
                  : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? FileKind::device
                                                                      : FileKind::other;
    result.identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                   static_cast<std::uint64_t>(status.st_ino)};
    return result;
}

OpenResult create_new_file(const std::filesystem::path& path) {
    if (!names_a_path(path.string())) return {Handle{}, error_of(EINVAL)};
    // O_EXCL fails on any name that is there, a symbolic link included (never followed).
    for (;;) {
        // The test for the name and the creation are one step in the system, so two processes
        // creating the same name cannot both succeed; the loser gets EEXIST, which is_name_taken
        // recognises.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return {handle_of(fd), Error{}};
        if (errno != EINTR) return {Handle{}, error_of(errno)};
    }
}

bool is_name_taken(Error error) { return number_of(error) == EEXIST; }

// This rests on stat, so a dangling link gives false here although path_status reports its name as
// existing. A path that cannot be reached for lack of permission gives false as well.
bool path_exists(const std::filesystem::path& path) { return identity_of_path(path.string()).has_value(); }

ReadResult read_at(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) {
    for (;;) {
        // pread takes its own offset and leaves the descriptor's position alone, so these reads do
        // not disturb a read_some on the same handle.
        const ssize_t got = ::pread(fd_of(handle), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) return {static_cast<std::size_t>(got), Error{}};
        if (errno != EINTR) return {0, error_of(errno)};
    }
}

Error replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!names_a_path(from.string()) || !names_a_path(to.string())) return error_of(EINVAL);
    // Both names must be on one file system, otherwise rename fails with EXDEV. When both are
    // already links to the same file, rename succeeds without doing anything and `from` remains.
    return ::rename(from.c_str(), to.c_str()) == 0 ? Error{} : error_of(errno);
}

Error remove_file(const std::filesystem::path& path) {
    if (!names_a_path(path.string())) return error_of(EINVAL);
    // unlink removes a symbolic link itself, not its target. A file that is still open keeps its
    // contents until the last descriptor is closed.
    return ::unlink(path.c_str()) == 0 ? Error{} : error_of(errno);
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

Error rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!names_a_path(from.string()) || !names_a_path(to.string())) return error_of(EINVAL);
    // The flag makes the system check and rename in one step; a separate check beforehand would
    // leave a gap for another run. A taken name gives EEXIST, which is not among the fallback
    // errors below and is returned at once.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Error{};
    // Only a file system (or kernel) without the flag falls back; any other failure is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return error_of(errno);
    // link, like the rename asked for, fails when the name is there.
    if (::link(from.c_str(), to.c_str()) != 0) return error_of(errno);
    ::unlink(from.c_str());
    return Error{};
}

// An empty prefix matches each name. The entries "." and ".." are directories, so the regular-file
// test drops them.
std::vector<FolderFile> files_beginning_with(const std::filesystem::path& folder, const std::filesystem::path& prefix) {
    std::vector<FolderFile> found;
    const std::string where = folder.empty() ? std::string(".") : folder.string();
    if (!names_a_path(where)) return found;
    DIR* const listing = ::opendir(where.c_str());
    if (listing == nullptr) return found;
    const std::string& start = prefix.native();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        // A name shorter than the prefix fails as well: "ab" against "abc" compares "ab" with
        // "abc".
        if (name.substr(0, start.size()) != start) continue;
        struct stat status {};
        // The name is looked up relative to the open folder, since d_name holds no folder part. An
        // entry removed since it was listed fails here and is skipped.
        if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode)) continue;
        // The name is copied because the entry's memory may be reused by the next readdir.
        found.push_back({std::filesystem::path(std::string(name)), static_cast<std::uint64_t>(status.st_size)});
    }
    ::closedir(listing);
    return found;
}

std::string error_text(Error error) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = ::strerror_r(number_of(error), buffer, sizeof buffer);
    // The return type makes a std::string copy before the local buffer goes away.
    return text;
}

void write_error_text(Handle errors, std::string_view text) { (void)write_all(errors, text.data(), text.size()); }

Error write_text(Handle stream, std::string_view utf8_text) { return write_all(stream, utf8_text.data(), utf8_text.size()); }

// Lists at most 64 frames, beginning with this function's own. Each line is written before the
// next is made, so the earlier lines are out even if a later one fails.
void write_backtrace(Handle errors) {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char line[128];
    for (int i = 0; i < count; ++i) {
        // The line cannot be cut: the longest is "#63  0x" and 16 hexadecimal digits, 23
        // characters in a buffer of 128, so `length` is also the number of characters stored.
        const int length = std::snprintf(line, sizeof line, "#%d  0x%" PRIxPTR, i,
                                         reinterpret_cast<std::uintptr_t>(frames[i]));
        std::string text(line, static_cast<std::size_t>(length));
        Dl_info info{};
        // dladdr knows the names in the dynamic symbol tables; a frame without one is listed by
        // its address alone.
        if (::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            text += " in ";
            // Demangling fails for names that are not mangled C++, such as "main", and the plain
            // name is then used. The demangled text is allocated with malloc, hence the free,
            // which accepts null.
            text += (status == 0 && demangled != nullptr) ? demangled : info.dli_sname;
            std::free(demangled);
        }
        text += '\n';
        (void)write_all(errors, text.data(), text.size());
    }
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    // The test also covers an argc of 0, where argv + 1 would lie past the end of the range.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::filesystem::path argument_path(const std::string& argument) { return std::filesystem::path(argument); }

std::filesystem::path executable_path() {
    // The link's target, read whole: a buffer that fills up may hold a cut name.
    std::string target(256, '\0');
    for (;;) {
        // readlink adds no terminating NUL and cuts a long target without an error. A target of
        // 300 bytes fills the first 256, so the buffer doubles to 512, and the next call returns
        // 300, which is below the size and therefore whole.
        const ssize_t size = readlink("/proc/self/exe", target.data(), target.size());
        if (size < 0) return {};
        if (static_cast<std::size_t>(size) < target.size()) {
            target.resize(static_cast<std::size_t>(size));
            return std::filesystem::path(target);
        }
        // Growth ends at 65536 bytes; a target that fills even that buffer gives an empty path.
        if (target.size() >= (std::size_t{1} << 16)) return {};
        target.resize(target.size() * 2);
    }
}

std::string user_locale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to the empty text counts as not set: with LC_ALL empty and LANG
        // "sl_SI.UTF-8", the result is "sl_SI.UTF-8".
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

void open_missing_standard_streams() {
    // Call this before the program opens any file, or that file may already hold a missing
    // stream's number. The ascending order matters too: with 0 and 2 closed, 0 is filled first, so
    // the open for 2 cannot land on 0.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free handle, which is this one.
        const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // A descriptor that landed on another number does not fill the gap and is closed again.
        if (null_fd != fd && null_fd >= 0) ::close(null_fd);
    }
}

void ignore_broken_pipe_and_file_size_signals() {
    // With the signals ignored, a write to a closed pipe fails with EPIPE and one past the size
    // limit with EFBIG, and write_all returns either as an ordinary Error. Ignored signals stay
    // ignored in programs started by exec.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace ploskvin::platform
