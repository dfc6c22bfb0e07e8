// Runs the real ploskvin program as a user would: in a fresh directory holding the
// files a scenario needs, with the console answers on standard input. Or, where a process
// of its own adds nothing, the program's run inside this process (run_in_process): the
// same code from the dialog to the exit status, without starting a program.
//
// On Windows the program is started with CreateProcess and its standard streams are
// files or pipes of the Win32 API; what cannot exist there (a second user, a file-size
// limit) is refused, and the scenarios that need it are skipped with the reason.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "in_process_run.hpp"
#include "platform/platform.hpp"

namespace ploskvin::testing {

// A path that the build system gave: on Windows run under Wine the Linux build paths
// are reached through drive Z:.
inline std::filesystem::path host_path(const std::string& path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') return std::filesystem::path("Z:" + path);
#endif
    return std::filesystem::path(path);
}

inline std::filesystem::path program_path() { return host_path(PLOSKVIN_BINARY); }
inline std::filesystem::path data_dir() { return host_path(PLOSKVIN_DATA_DIR); }
inline std::filesystem::path tests_dir() { return host_path(PLOSKVIN_TESTS_DIR); }

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string sample_grid() { return read_file(data_dir() / "PLOSKVIN_min1x1.grd"); }

// A fresh temporary directory, removed with the object.
class WorkDir {
public:
    WorkDir() {
#ifdef _WIN32
        std::random_device entropy;
        for (int attempt = 0;; ++attempt) {
            path_ = std::filesystem::temp_directory_path() / ("ploskvin-test-" + std::to_string(entropy()));
            if (std::filesystem::create_directory(path_)) break;
            if (attempt == 100) throw std::runtime_error("no fresh temporary directory");
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "ploskvin-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
        // Open to everybody, so that a run as an unprivileged user can work here.
        std::filesystem::permissions(path_, std::filesystem::perms::all);
    }
    ~WorkDir() {
        std::error_code ignored;
#ifdef _WIN32
        // A read-only file cannot be deleted there.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
#endif
        std::filesystem::remove_all(path_, ignored);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    void put(const std::string& name, const std::string& bytes) const { write_file(path_ / name, bytes); }
    std::string get(const std::string& name) const { return read_file(path_ / name); }
    bool has(const std::string& name) const { return std::filesystem::exists(std::filesystem::symlink_status(path_ / name)); }
    // The names the directory holds, sorted (links not followed).
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // Whether a made file's temporary part (NAME.part...) is left beside `name`.
    bool has_part_of(const std::string& name) const {
        const std::filesystem::path whole = path_ / name;
        const std::string prefix = whole.filename().string() + ".part";
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(whole.parent_path(), missing)) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

private:
    std::filesystem::path path_;
};

struct RunResult {
    std::string console;  // standard output
    std::string errors;   // standard error
    int status = -1;      // exit status, or -1 when killed by a signal
};

struct RunOptions {
    bool as_unprivileged_user = false;        // drop to nobody when running as root (POSIX)
    std::optional<std::uint64_t> file_size_limit;  // bytes (POSIX only)
    bool console_to_pipes = false;            // standard output and error as pipes, not files
    bool console_closed = false;              // standard output a pipe that nobody reads
    bool without_console_output = false;      // started with standard output and error closed
    // Standard output a non-blocking pipe that is read only once the program has ended or
    // has had a second to fill it.
    bool console_non_blocking_read_late = false;
    // Windows: files this test holds open while the program runs, sharing only reading
    // with it (a file it may read but not write, whoever runs it) or sharing nothing (a
    // file it cannot open at all). Elsewhere permissions and `as_unprivileged_user` do that.
    std::vector<std::string> held_sharing_reading{};
    std::vector<std::string> held_sharing_nothing{};

    bool operator==(const RunOptions&) const = default;
};

#ifdef _WIN32
// A system handle that is closed with the object.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = nullptr;
    }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_ = nullptr;
};

// Which end of a pipe, or which way of a file, the started program gets.
enum class ChildUse { reads, writes };

// A pipe of which the started program inherits one end; the other end stays here.
struct HarnessPipe {
    OwnedHandle read_end;
    OwnedHandle write_end;
};
inline HarnessPipe make_inheritable_pipe(ChildUse use) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    // Only the program's end is inherited, or the pipe would never report its end.
    ::SetHandleInformation(use == ChildUse::reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
    return {OwnedHandle(read_end), OwnedHandle(write_end)};
}

inline OwnedHandle open_inheritable(const std::filesystem::path& path, ChildUse use) {
    const bool for_writing = use == ChildUse::writes;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    return OwnedHandle(file);
}

// Starts the program in `dir` with the given standard streams (null for a stream it is
// started without); the handles must be inheritable.
inline OwnedHandle start_program(const std::filesystem::path& dir, HANDLE in, HANDLE out, HANDLE err) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring command_line = L"ploskvin";
    if (!::CreateProcessW(program_path().wstring().c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                          nullptr, dir.wstring().c_str(), &startup, &process)) {
        throw std::runtime_error("CreateProcess failed: " + std::to_string(::GetLastError()));
    }
    ::CloseHandle(process.hThread);
    return OwnedHandle(process.hProcess);
}

// Waits for the program to end; its exit status.
inline int wait_program(const OwnedHandle& process) {
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.get(), &status);
    return static_cast<int>(status);
}

inline std::string read_to_end(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

// Runs the program in `dir` with `answers` on standard input.
inline RunResult run_program(const WorkDir& dir, const std::string& answers, const RunOptions& options = {}) {
    if (options.file_size_limit) throw std::logic_error("Windows has no file-size limit for a process");
    const std::filesystem::path io = std::filesystem::path(dir.path().string() + ".io");
    std::filesystem::create_directories(io);
    write_file(io / "stdin", answers);
    RunResult result;
    // A program whose console is not read right away only fills the pipe for a while.
    const bool pipes = options.console_to_pipes || options.console_non_blocking_read_late;
    {
        std::vector<OwnedHandle> held;
        for (const auto* names : {&options.held_sharing_reading, &options.held_sharing_nothing}) {
            const DWORD sharing = names == &options.held_sharing_reading ? FILE_SHARE_READ : 0;
            for (const std::string& name : *names) {
                held.emplace_back(::CreateFileW((dir / name).wstring().c_str(), GENERIC_READ, sharing, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                if (!held.back()) throw std::runtime_error("cannot hold " + name);
            }
        }
        OwnedHandle in = open_inheritable(io / "stdin", ChildUse::reads);
        HarnessPipe out_pipe;
        HarnessPipe err_pipe;
        OwnedHandle out;
        OwnedHandle err;
        if (pipes) {
            out_pipe = make_inheritable_pipe(ChildUse::writes);
            err_pipe = make_inheritable_pipe(ChildUse::writes);
            out = std::move(out_pipe.write_end);
            err = std::move(err_pipe.write_end);
        } else {
            out = open_inheritable(io / "stdout", ChildUse::writes);
            err = open_inheritable(io / "stderr", ChildUse::writes);
        }
        if (options.console_closed) {
            HarnessPipe closed = make_inheritable_pipe(ChildUse::writes);
            closed.read_end.reset();  // every write to the other end now fails
            out = std::move(closed.write_end);
        }
        const bool without_output = options.without_console_output;
        OwnedHandle process = start_program(dir.path(), in.get(), without_output ? nullptr : out.get(),
                                            without_output ? nullptr : err.get());
        in.reset();
        out.reset();
        err.reset();
        if (options.console_non_blocking_read_late) ::WaitForSingleObject(process.get(), 1000);
        if (pipes) {
            result.console = read_to_end(out_pipe.read_end.get());
            result.errors = read_to_end(err_pipe.read_end.get());
        }
        result.status = wait_program(process);
    }
    if (!pipes) {
        result.console = read_file(io / "stdout");
        result.errors = read_file(io / "stderr");
    }
    std::filesystem::remove_all(io);
    return result;
}
#else
// Runs the program in `dir` with `answers` on standard input.
inline RunResult run_program(const WorkDir& dir, const std::string& answers, const RunOptions& options = {}) {
    const std::filesystem::path io = std::filesystem::path(dir.path().string() + ".io");
    std::filesystem::create_directories(io);
    write_file(io / "stdin", answers);
    // The build may lie where an unprivileged user cannot reach (under /root, say): such a
    // run starts a copy of the program placed beside its console files.
    std::filesystem::path program = program_path();
    if (options.as_unprivileged_user && ::geteuid() == 0) {
        std::filesystem::copy_file(program, io / "ploskvin");
        program = io / "ploskvin";
    }
    // A file-size limit would also cut the console files short: use pipes then.
    const bool pipes = options.console_to_pipes || options.file_size_limit.has_value() ||
                       options.console_non_blocking_read_late;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (pipes && (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0)) throw std::runtime_error("pipe failed");
    if (options.console_non_blocking_read_late &&
        ::fcntl(out_pipe[1], F_SETFL, ::fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK) != 0) {
        throw std::runtime_error("fcntl failed");
    }
    int closed_pipe[2] = {-1, -1};
    if (options.console_closed) {
        if (::pipe(closed_pipe) != 0) throw std::runtime_error("pipe failed");
        ::close(closed_pipe[0]);  // every write to the other end now fails
    }

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in = ::open((io / "stdin").c_str(), O_RDONLY);
        int out = -1;
        int err = -1;
        if (pipes) {
            out = out_pipe[1];
            err = err_pipe[1];
            ::close(out_pipe[0]);
            ::close(err_pipe[0]);
        } else {
            out = ::open((io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            err = ::open((io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (options.console_closed) out = closed_pipe[1];
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (options.without_console_output) {
            ::close(1);
            ::close(2);
        }
        if (options.file_size_limit) {
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        if (options.as_unprivileged_user && ::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(127);
        }
        ::execl(program.c_str(), "ploskvin", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (options.console_closed) ::close(closed_pipe[1]);
    RunResult result;
    int wait_status = 0;
    bool waited = false;
    if (options.console_non_blocking_read_late) {
        for (int tick = 0; tick < 100 && !waited; ++tick) {
            waited = ::waitpid(child, &wait_status, WNOHANG) == child;
            if (!waited) ::usleep(10000);
        }
    }
    if (pipes) {
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
        // The error stream holds a few lines at most: read the console first, then it.
        for (auto [fd, text] : {std::pair{out_pipe[0], &result.console}, std::pair{err_pipe[0], &result.errors}}) {
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got <= 0) break;
                text->append(buffer, static_cast<std::size_t>(got));
            }
            ::close(fd);
        }
    }
    if (!waited) ::waitpid(child, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (!pipes) {
        result.console = read_file(io / "stdout");
        result.errors = read_file(io / "stderr");
    }
    std::filesystem::remove_all(io);
    return result;
}
#endif

// Every option is one that only a program started on its own can have.
inline bool needs_own_process(const RunOptions& options) { return options != RunOptions{}; }

// The run of the program made in this process, in `dir`, with `answers` typed at the console;
// the console output and the error stream go to files, as run_program's do by default.
inline RunResult run_in_process(const WorkDir& dir, const std::string& answers) {
    const std::filesystem::path io = std::filesystem::path(dir.path().string() + ".io");
    std::filesystem::create_directories(io);
    const platform::Handle console = created_for_writing(io / "stdout");
    const platform::Handle errors = created_for_writing(io / "stderr");
    RunResult result;
    result.status = run_in_folder(dir.path(), std::span<const char>(answers), console, errors);
    (void)platform::close_file(console);
    (void)platform::close_file(errors);
    result.console = read_file(io / "stdout");
    result.errors = read_file(io / "stderr");
    std::filesystem::remove_all(io);
    return result;
}

// The fatal diagnostic with what is free to vary masked: the source line number and file
// name of the location line, and the frame listing after the backtrace heading (kept as
// it is when a line of it is not a numbered frame).
inline std::string masked_diagnostic(const std::string& errors) {
    std::string masked = errors;
    const std::string at_line = "At line ";
    if (masked.rfind(at_line, 0) == 0) {
        const std::size_t of_file = masked.find(" of file ");
        const std::size_t unit = masked.find(" (unit = ");
        if (of_file != std::string::npos && unit != std::string::npos && of_file < unit &&
            masked.find_first_not_of("0123456789", at_line.size()) == of_file && of_file > at_line.size()) {
            masked = "At line # of file #" + masked.substr(unit);
        }
    }
    const std::string heading = "Error termination. Backtrace:\n";
    const std::size_t at = masked.find(heading);
    if (at == std::string::npos) return masked;
    const std::string frames = masked.substr(at + heading.size());
    // Every frame line reads "#N  0x..." with N counted from 0, and a real frame's address is
    // not zero (written without leading zeros).
    bool well_formed = !frames.empty() && frames.back() == '\n';
    std::size_t line_start = 0;
    for (int number = 0; well_formed && line_start < frames.size(); ++number) {
        const std::string prefix = "#" + std::to_string(number) + "  0x";
        const std::size_t line_end = frames.find('\n', line_start);
        well_formed = frames.compare(line_start, prefix.size(), prefix) == 0 &&
                      frames.compare(line_start + prefix.size(), 1, "0") != 0;
        line_start = line_end + 1;
    }
    return masked.substr(0, at + heading.size()) + (well_formed ? "<frames>\n" : frames);
}

// The diagnostic expected for a fatal error, as masked_diagnostic shows it.
inline std::string expected_diagnostic(int unit, const std::string& file, const std::string& reason) {
    std::string text = "At line # of file # (unit = " + std::to_string(unit);
    if (!file.empty()) text += ", file = '" + file + "'";
    return text + ")\nPLOSKVIN run-time error: " + reason + "\n\nError termination. Backtrace:\n<frames>\n";
}

}  // namespace ploskvin::testing
