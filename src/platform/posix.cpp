// POSIX (Linux, glibc) implementation of the platform interface.
#include "platform/platform.hpp"

#include <cerrno>
#include <cfenv>
#include <fenv.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define PLOSKVIN_X86 1
#endif

namespace ploskvin::platform {

namespace {
// The system reads a path up to its first NUL byte: a name holding one names no file,
// rather than the file its first bytes name.
bool names_a_path(const std::string& path) { return path.find('\0') == std::string::npos; }
}  // namespace

std::optional<FileIdentity> identity_of_path(const std::string& path) {
    if (!names_a_path(path)) return std::nullopt;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> identity_of_handle(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

OpenResult open_file(const std::string& path, OpenMode mode, bool create) {
    if (!names_a_path(path)) return {-1, EINVAL};
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::read_write: flags |= O_RDWR; break;
        case OpenMode::read_only: flags |= O_RDONLY; break;
        case OpenMode::write_only: flags |= O_WRONLY; break;
    }
    if (create && mode != OpenMode::read_only) flags |= O_CREAT;
    for (;;) {
        const int fd = ::open(path.c_str(), flags, 0666);
        if (fd >= 0) return {fd, 0};
        if (errno != EINTR) return {-1, errno};
    }
}

bool is_access_refused(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

bool is_permission_or_missing(int error) {
    return error == EACCES || error == EPERM || error == ENOENT;
}

bool is_regular_file(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

std::uint64_t file_size(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size < 0) return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

namespace {
// A handle inherited in non-blocking mode has nothing to offer, or no room, yet: wait.
bool waited_for(int fd, short events) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd ready{fd, events, 0};
    for (;;) {
        if (::poll(&ready, 1, -1) >= 0) return true;
        if (errno != EINTR) {
            errno = EAGAIN;  // the failure reported is the one of the read or write
            return false;
        }
    }
}
}  // namespace

long read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR && !waited_for(fd, POLLIN)) return -static_cast<long>(errno);
    }
}

bool input_at_hand(int fd) {
    pollfd ready{fd, POLLIN, 0};
    for (;;) {
        const int count = ::poll(&ready, 1, 0);
        if (count >= 0) return count > 0;
        // Unable to tell: a read will show what is there.
        if (errno != EINTR) return true;
    }
}

int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR || waited_for(fd, POLLOUT)) continue;
            return errno;
        }
        if (put == 0) return EIO;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return 0;
}

int cut_file(int fd, std::uint64_t length) {
    for (;;) {
        if (::ftruncate(fd, static_cast<off_t>(length)) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int close_file(int fd) {
    // On Linux the handle is released even when close reports an error; never retry.
    return ::close(fd) == 0 ? 0 : errno;
}

std::string error_text(int error) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text;
}

void write_error_stream(std::string_view text) {
    (void)write_all(STDERR_FILENO, text.data(), text.size());
}

void write_backtrace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char line[128];
    for (int i = 0; i < count; ++i) {
        const int length = std::snprintf(line, sizeof line, "#%d  0x%lx", i,
                                         reinterpret_cast<unsigned long>(frames[i]));
        std::string text(line, static_cast<std::size_t>(length));
        Dl_info info{};
        if (::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            text += " in ";
            text += (status == 0 && demangled != nullptr) ? demangled : info.dli_sname;
            std::free(demangled);
        }
        text += '\n';
        write_error_stream(text);
    }
}

void open_missing_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free handle, which is this one.
        const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null_fd != fd && null_fd >= 0) ::close(null_fd);
    }
}

void ignore_broken_pipe_and_file_size_signals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

#ifdef PLOSKVIN_X86
namespace {
// Status bits shared by the x87 status word and the SSE control/status register.
constexpr unsigned invalid_bit = 0x01;
constexpr unsigned denormal_bit = 0x02;
constexpr unsigned divide_bit = 0x04;
constexpr unsigned overflow_bit = 0x08;
constexpr unsigned underflow_bit = 0x10;
constexpr unsigned all_bits = 0x3f;

unsigned raw_flags() {
    unsigned short x87_status = 0;
    __asm__ volatile("fnstsw %0" : "=am"(x87_status));
    return (static_cast<unsigned>(x87_status) | _mm_getcsr()) & all_bits;
}
}  // namespace

void reset_floating_point() {
    std::feclearexcept(FE_ALL_EXCEPT);
    ::fedisableexcept(FE_ALL_EXCEPT);
    // The denormal-operand flag is not among FE_ALL_EXCEPT.
    _mm_setcsr((_mm_getcsr() | (denormal_bit << 7)) & ~denormal_bit);
    __asm__ volatile("fnclex");
}

FloatingPointFlags floating_point_flags() {
    const unsigned bits = raw_flags();
    return FloatingPointFlags{(bits & invalid_bit) != 0, (bits & denormal_bit) != 0,
                              (bits & divide_bit) != 0, (bits & overflow_bit) != 0,
                              (bits & underflow_bit) != 0};
}

void restore_floating_point_flags(const FloatingPointFlags& before) {
    const FloatingPointFlags now = floating_point_flags();
    if (now == before) return;
    int clear = 0;
    if (now.invalid && !before.invalid) clear |= FE_INVALID;
    if (now.divide_by_zero && !before.divide_by_zero) clear |= FE_DIVBYZERO;
    if (now.overflow && !before.overflow) clear |= FE_OVERFLOW;
    if (now.underflow && !before.underflow) clear |= FE_UNDERFLOW;
    std::feclearexcept(clear);
    if (now.denormal && !before.denormal) {
        _mm_setcsr(_mm_getcsr() & ~denormal_bit);
        // The x87 denormal flag is cleared through its environment.
        std::fenv_t env;
        std::fegetenv(&env);
        env.__status_word &= static_cast<unsigned short>(~denormal_bit);
        std::fesetenv(&env);
    }
}
#else
void reset_floating_point() {
    std::feclearexcept(FE_ALL_EXCEPT);
}

FloatingPointFlags floating_point_flags() {
    return FloatingPointFlags{std::fetestexcept(FE_INVALID) != 0, false,
                              std::fetestexcept(FE_DIVBYZERO) != 0,
                              std::fetestexcept(FE_OVERFLOW) != 0,
                              std::fetestexcept(FE_UNDERFLOW) != 0};
}

void restore_floating_point_flags(const FloatingPointFlags& before) {
    const FloatingPointFlags now = floating_point_flags();
    int clear = 0;
    if (now.invalid && !before.invalid) clear |= FE_INVALID;
    if (now.divide_by_zero && !before.divide_by_zero) clear |= FE_DIVBYZERO;
    if (now.overflow && !before.overflow) clear |= FE_OVERFLOW;
    if (now.underflow && !before.underflow) clear |= FE_UNDERFLOW;
    std::feclearexcept(clear);
}
#endif

void exit_process(int status) {
    std::_Exit(status);
}

}  // namespace ploskvin::platform
