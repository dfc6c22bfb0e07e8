// Windows (Win32 API) implementation of the platform interface.
//
// Bytes pass through the Win32 handles unchanged: the C runtime's text mode, which
// would turn a line feed into CR LF and stop reading at Ctrl-Z, is never involved.
// Error texts come from a fixed table in English (the same texts as on Linux), not
// from the system's message tables, which follow the Windows language.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cxxabi.h>

#include "platform/platform.hpp"

namespace ploskvin::platform {

namespace {

HANDLE native_of(Handle handle) { return reinterpret_cast<HANDLE>(handle.native()); }
Handle handle_of(HANDLE native) { return Handle::from_native(reinterpret_cast<std::intptr_t>(native)); }
Error error_of(DWORD code) { return Error::from_native(code); }

// Opening a directory fails with "access denied"; it is reported as what it is, like
// on other systems. Bit 29 marks an error code as the application's own.
constexpr DWORD error_is_a_directory = (1u << 29) | 21;

// The system reads a path up to its first NUL byte: a name holding one names no file,
// rather than the file its first bytes name.
bool names_a_path(const std::string& path) { return path.find('\0') == std::string::npos; }

// A name typed in the console is in the console's input code page (or, without a console,
// the system's ANSI code page): the wide form names the file the user meant, whatever
// letters outside ASCII it holds.
std::wstring wide_path(const std::string& path) {
    if (path.empty()) return std::wstring();
    UINT code_page = ::GetConsoleCP();
    if (code_page == 0) code_page = ::GetACP();
    const int size = static_cast<int>(path.size());
    const int length = ::MultiByteToWideChar(code_page, 0, path.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring(path.begin(), path.end());
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(code_page, 0, path.data(), size, wide.data(), length);
    return wide;
}

bool is_directory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<FileIdentity> identity_of_native(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                            information.nFileIndexLow};
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// Reads and writes are issued in pieces the system's 32-bit counts can hold.
constexpr std::size_t largest_piece = std::size_t{1} << 30;

}  // namespace

Handle standard_input() { return handle_of(::GetStdHandle(STD_INPUT_HANDLE)); }
Handle standard_output() { return handle_of(::GetStdHandle(STD_OUTPUT_HANDLE)); }

std::optional<FileIdentity> identity_of_path(const std::string& path) {
    if (!names_a_path(path) || path.empty()) return std::nullopt;
    // No access is asked for: the file's identity is readable whatever its permissions.
    const HANDLE file = ::CreateFileW(wide_path(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileIdentity> identity = identity_of_native(file);
    ::CloseHandle(file);
    return identity;
}

std::optional<FileIdentity> identity_of_handle(Handle handle) {
    if (::GetFileType(native_of(handle)) != FILE_TYPE_DISK) return std::nullopt;
    return identity_of_native(native_of(handle));
}

OpenResult open_file(const std::string& path, OpenMode mode, bool create) {
    if (!names_a_path(path)) return {Handle{}, error_of(ERROR_INVALID_NAME)};
    DWORD access = 0;
    switch (mode) {
        case OpenMode::read_write: access = GENERIC_READ | GENERIC_WRITE; break;
        case OpenMode::read_only: access = GENERIC_READ; break;
        case OpenMode::write_only: access = GENERIC_WRITE; break;
    }
    // OPEN_ALWAYS creates a missing file and, like OPEN_EXISTING, never empties one.
    const DWORD disposition = (create && mode != OpenMode::read_only) ? OPEN_ALWAYS : OPEN_EXISTING;
    const std::wstring wide = wide_path(path);
    const HANDLE file = ::CreateFileW(wide.c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return {handle_of(file), Error{}};
    DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && is_directory(wide)) error = error_is_a_directory;
    return {Handle{}, error_of(error)};
}

bool is_access_refused(Error error) {
    switch (error.native()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return true;
        default:
            return false;
    }
}

bool is_permission_or_missing(Error error) {
    switch (error.native()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return true;
        default:
            return false;
    }
}

bool is_regular_file(Handle handle) {
    return ::GetFileType(native_of(handle)) == FILE_TYPE_DISK;
}

std::uint64_t file_size(Handle handle) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(native_of(handle), &size) || size.QuadPart < 0) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

ReadResult read_some(Handle handle, char* buffer, std::size_t size) {
    const HANDLE file = native_of(handle);
    const DWORD wanted = static_cast<DWORD>(std::min(size, largest_piece));
    DWORD got = 0;
    if (is_console(file)) {
        // The console's bytes as typed (ReadFile would end a read at any Ctrl-Z that begins
        // it, which byte by byte is every Ctrl-Z): Ctrl-Z at the start of a line is the
        // console's end of input, elsewhere it is an ordinary byte of the answer. There is
        // one console input per process.
        static bool line_start = true;
        if (!::ReadConsoleA(file, buffer, wanted, &got, nullptr)) return {0, error_of(::GetLastError())};
        if (got == 0 || (line_start && buffer[0] == '\x1a')) return {0, Error{}};
        const char last = buffer[got - 1];
        line_start = last == '\n' || last == '\r';
        return {got, Error{}};
    }
    if (!::ReadFile(file, buffer, wanted, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        // A pipe whose writer has gone, and a file read to its end, have simply ended.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, Error{}};
        return {0, error_of(error)};
    }
    return {got, Error{}};
}

bool input_at_hand(Handle handle) {
    const HANDLE file = native_of(handle);
    switch (::GetFileType(file)) {
        case FILE_TYPE_DISK:
            return true;
        case FILE_TYPE_PIPE: {
            DWORD available = 0;
            if (::PeekNamedPipe(file, nullptr, 0, nullptr, &available, nullptr)) return available > 0;
            // A pipe whose writer has gone has its end at hand; otherwise nobody can tell.
            return ::GetLastError() == ERROR_BROKEN_PIPE;
        }
        case FILE_TYPE_CHAR:
            // A device such as the null device never waits; a console waits for the user.
            return !is_console(file);
        default:
            return false;
    }
}

Error write_all(Handle handle, const char* data, std::size_t size) {
    const HANDLE file = native_of(handle);
    while (size > 0) {
        DWORD put = 0;
        if (!::WriteFile(file, data, static_cast<DWORD>(std::min(size, largest_piece)), &put, nullptr)) {
            return error_of(::GetLastError());
        }
        if (put == 0) return error_of(ERROR_WRITE_FAULT);
        data += put;
        size -= put;
    }
    return Error{};
}

Error cut_file(Handle handle, std::uint64_t length) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFilePointerEx(native_of(handle), position, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(native_of(handle))) {
        return error_of(::GetLastError());
    }
    return Error{};
}

Error close_file(Handle handle) {
    return ::CloseHandle(native_of(handle)) ? Error{} : error_of(::GetLastError());
}

ReadResult read_at(Handle handle, std::uint64_t offset, char* buffer, std::size_t size) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(native_of(handle), buffer, static_cast<DWORD>(std::min(size, largest_piece)), &got, &place)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) return {0, Error{}};
        return {0, error_of(error)};
    }
    return {got, Error{}};
}

Error replace_file(const std::string& from, const std::string& to) {
    if (!names_a_path(from) || !names_a_path(to)) return error_of(ERROR_INVALID_NAME);
    return ::MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)
               ? Error{}
               : error_of(::GetLastError());
}

Error remove_file(const std::string& path) {
    if (!names_a_path(path)) return error_of(ERROR_INVALID_NAME);
    return ::DeleteFileW(wide_path(path).c_str()) ? Error{} : error_of(::GetLastError());
}

std::string error_text(Error error) {
    switch (error.native()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_CANT_ACCESS_FILE:
            return "Permission denied";
        case ERROR_WRITE_PROTECT:
            return "Read-only file system";
        case error_is_a_directory:
            return "Is a directory";
        case ERROR_DIRECTORY:
            return "Not a directory";
        case ERROR_INVALID_HANDLE:
            return "Bad file descriptor";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return "Cannot allocate memory";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "Too many open files";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "File exists";
        case ERROR_INVALID_FUNCTION:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_NEGATIVE_SEEK:
            return "Invalid argument";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "No space left on device";
        case ERROR_FILE_TOO_LARGE:
            return "File too large";
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return "Broken pipe";
        case ERROR_FILENAME_EXCED_RANGE:
            return "File name too long";
        case ERROR_BUSY:
            return "Device or resource busy";
        case ERROR_NOT_READY:
        case ERROR_CRC:
        case ERROR_SEEK:
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
            return "Input/output error";
        default: {
            char digits[16];
            const auto end = std::to_chars(digits, digits + sizeof digits, error.native()).ptr;
            return "Unknown error " + std::string(digits, end);
        }
    }
}

void write_error_stream(std::string_view text) {
    (void)write_all(handle_of(::GetStdHandle(STD_ERROR_HANDLE)), text.data(), text.size());
}

void write_backtrace() {
    void* frames[62];
    const USHORT count = ::RtlCaptureStackBackTrace(0, 62, frames, nullptr);
    const HANDLE process = ::GetCurrentProcess();
    ::SymSetOptions(SYMOPT_DEFERRED_LOADS);
    const bool symbols = ::SymInitialize(process, nullptr, TRUE) != 0;
    alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 512];
    for (USHORT i = 0; i < count; ++i) {
        char number[24];
        std::string text = "#";
        text.append(number, std::to_chars(number, number + sizeof number, i).ptr);
        text += "  0x";
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        text.append(number, std::to_chars(number, number + sizeof number, address, 16).ptr);
        if (symbols) {
            auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
            symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
            symbol->MaxNameLen = 512;
            DWORD64 displacement = 0;
            if (::SymFromAddr(process, address, &displacement, symbol) && symbol->NameLen > 0) {
                int status = 0;
                char* demangled = abi::__cxa_demangle(symbol->Name, nullptr, nullptr, &status);
                text += " in ";
                text += (status == 0 && demangled != nullptr) ? demangled : symbol->Name;
                std::free(demangled);
            }
        }
        text += '\n';
        write_error_stream(text);
    }
    if (symbols) ::SymCleanup(process);
}

void open_missing_standard_streams() {
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE current = ::GetStdHandle(which);
        if (current != nullptr && current != INVALID_HANDLE_VALUE) continue;
        const HANDLE null_device =
            ::CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (null_device != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null_device);
    }
}

void ignore_broken_pipe_and_file_size_signals() {
    // Windows reports a closed pipe as a failed write already; what remains is to keep the
    // system from stopping the run with a dialog box about a drive that is not ready.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void exit_process(int status) {
    std::_Exit(status);
}

}  // namespace ploskvin::platform
