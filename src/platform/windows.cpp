// Windows (Win32 API) implementation of the platform interface.
//
// Bytes pass through the Win32 handles unchanged: the C runtime's text mode, which
// would turn a line feed into CR LF and stop reading at Ctrl-Z, is never involved. A
// console alone is read as typed, in UTF-16, and its answers handed on in UTF-8.
// Error texts come from a fixed table in English (the same texts as on Linux), not
// from the system's message tables, which follow the Windows language.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <dbghelp.h>
#include <shellapi.h>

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

// The names the program is given are text as its standard input delivers it: a console is
// read in UTF-16 and handed on in UTF-8 (read_some), while the bytes of a file or pipe are
// in the console's input code page, or the system's ANSI code page without a console.
UINT name_code_page() {
    if (is_console(::GetStdHandle(STD_INPUT_HANDLE))) return CP_UTF8;
    const UINT console_code_page = ::GetConsoleCP();
    return console_code_page != 0 ? console_code_page : ::GetACP();
}

// Explorer's "Copy as path" puts a path in double quotes, which no file name can hold.
std::string_view without_surrounding_quotes(std::string_view name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') return name.substr(1, name.size() - 2);
    return name;
}

std::wstring wide_text(std::string_view text, UINT code_page) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring(text.begin(), text.end());
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8_text(std::wstring_view wide) {
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

// The wide form names the file the user meant, whatever letters outside ASCII it holds.
std::wstring wide_path(const std::string& path) {
    return wide_text(without_surrounding_quotes(path), name_code_page());
}

// The answers typed on the console, read in UTF-16 (the console's own form, so that no
// letter depends on a code page) and handed on in UTF-8. A line read from the console
// waits here while the program takes it byte by byte.
struct ConsoleInput {
    std::string ready;    // UTF-8 bytes read and not handed on yet
    std::size_t next = 0;
    wchar_t held = 0;     // the first half of a surrogate pair whose second half is still to come
    bool line_start = true;
};

ReadResult read_console(HANDLE console, char* buffer, std::size_t size) {
    // There is one console input per process.
    static ConsoleInput input;
    while (input.next == input.ready.size()) {
        constexpr DWORD piece = 1024;
        wchar_t wide[piece + 1];
        std::size_t count = 0;
        if (input.held != 0) wide[count++] = input.held;
        input.held = 0;
        DWORD got = 0;
        if (!::ReadConsoleW(console, wide + count, piece, &got, nullptr)) return {0, error_of(::GetLastError())};
        if (got == 0 && count == 0) return {0, Error{}};
        count += got;
        if (got > 0 && wide[count - 1] >= 0xD800 && wide[count - 1] <= 0xDBFF) input.held = wide[--count];
        input.ready = utf8_text(std::wstring_view(wide, count));
        input.next = 0;
    }
    std::size_t count = 0;
    while (count < size && input.next < input.ready.size()) {
        const char byte = input.ready[input.next];
        // Ctrl-Z at the start of a line is the console's end of input; elsewhere it is an
        // ordinary byte of the answer.
        if (input.line_start && byte == '\x1a') break;
        buffer[count++] = byte;
        ++input.next;
        input.line_start = byte == '\n' || byte == '\r';
    }
    if (count == 0) ++input.next;  // the Ctrl-Z that ends the input
    return {count, Error{}};
}

// Reads and writes are issued in pieces the system's 32-bit counts can hold.
constexpr std::size_t largest_piece = std::size_t{1} << 30;

}  // namespace

Handle standard_input() { return handle_of(::GetStdHandle(STD_INPUT_HANDLE)); }
Handle standard_output() { return handle_of(::GetStdHandle(STD_OUTPUT_HANDLE)); }
Handle standard_error() { return handle_of(::GetStdHandle(STD_ERROR_HANDLE)); }

namespace {
std::optional<FileIdentity> identity_of_wide_path(const std::wstring& wide) {
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos) return std::nullopt;
    // No access is asked for: the file's identity is readable whatever its permissions.
    const HANDLE file = ::CreateFileW(wide.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileIdentity> identity = identity_of_native(file);
    ::CloseHandle(file);
    return identity;
}
}  // namespace

std::optional<FileIdentity> identity_of_path(const std::string& path) {
    if (!names_a_path(path)) return std::nullopt;
    return identity_of_wide_path(wide_path(path));
}

std::optional<FileIdentity> identity_of_handle(Handle handle) {
    if (::GetFileType(native_of(handle)) != FILE_TYPE_DISK) return std::nullopt;
    return identity_of_native(native_of(handle));
}

namespace {
OpenResult open_wide_path(const std::wstring& wide, OpenMode mode, bool create) {
    if (wide.find(L'\0') != std::wstring::npos) return {Handle{}, error_of(ERROR_INVALID_NAME)};
    DWORD access = 0;
    switch (mode) {
        case OpenMode::read_write: access = GENERIC_READ | GENERIC_WRITE; break;
        case OpenMode::read_only: access = GENERIC_READ; break;
        case OpenMode::write_only: access = GENERIC_WRITE; break;
    }
    // OPEN_ALWAYS creates a missing file and, like OPEN_EXISTING, never empties one.
    const DWORD disposition = (create && mode != OpenMode::read_only) ? OPEN_ALWAYS : OPEN_EXISTING;
    const HANDLE file = ::CreateFileW(wide.c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return {handle_of(file), Error{}};
    DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && is_directory(wide)) error = error_is_a_directory;
    return {Handle{}, error_of(error)};
}
}  // namespace

OpenResult open_file(const std::string& path, OpenMode mode, bool create) {
    if (!names_a_path(path)) return {Handle{}, error_of(ERROR_INVALID_NAME)};
    return open_wide_path(wide_path(path), mode, create);
}

OpenResult open_path(const std::filesystem::path& path, OpenMode mode, bool create) {
    return open_wide_path(path.wstring(), mode, create);
}

bool path_exists(const std::filesystem::path& path) { return identity_of_wide_path(path.wstring()).has_value(); }

namespace {
// Whether the reparse point `wide` stands for another name (a symbolic link, a junction, a
// WSL link: the tags with the name-surrogate bit), whatever it leads to. Other reparse points
// are the file itself (a OneDrive file kept online, a deduplicated file). A tag that cannot
// be read counts as a link: a name is never renamed over on a guess.
bool stands_for_another_name(const std::wstring& wide) {
    const HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool known = ::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) != 0;
    ::CloseHandle(file);
    return !known || tag.ReparseTag == 0 || IsReparseTagNameSurrogate(tag.ReparseTag);
}
}  // namespace

PathStatus path_status(const std::filesystem::path& path) {
    PathStatus result;
    const std::wstring wide = path.wstring();
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos) return result;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        result.exists = true;
        result.symbolic_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && stands_for_another_name(wide);
    }
    // No access is asked for: the kind and identity are readable whatever the permissions.
    const HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return result;  // missing, or a dangling link
    result.exists = true;  // a device (NUL, COM1) has no attributes but opens
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = ::GetFileType(file);
    if (type == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information)) {
        result.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory
                                                                                      : FileKind::regular;
        result.identity = identity_of_native(file);
    } else {
        result.kind = type == FILE_TYPE_PIPE ? FileKind::pipe : type == FILE_TYPE_CHAR ? FileKind::device : FileKind::other;
    }
    ::CloseHandle(file);
    return result;
}

OpenResult create_new_file(const std::filesystem::path& path) {
    const std::wstring wide = path.wstring();
    if (wide.find(L'\0') != std::wstring::npos) return {Handle{}, error_of(ERROR_INVALID_NAME)};
    // CREATE_NEW fails on any name that is there, a symbolic link included.
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) return {handle_of(file), Error{}};
    return {Handle{}, error_of(::GetLastError())};
}

bool is_name_taken(Error error) {
    return error.native() == ERROR_FILE_EXISTS || error.native() == ERROR_ALREADY_EXISTS;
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
    if (is_console(file)) return read_console(file, buffer, size);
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

Error replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return Error{};
    DWORD error = ::GetLastError();
    // Windows refuses to put a file in a folder's place as "access denied"; the reason is
    // the folder, as Linux says.
    if (error == ERROR_ACCESS_DENIED && is_directory(to.wstring())) error = error_is_a_directory;
    return error_of(error);
}

Error remove_file(const std::filesystem::path& path) {
    return ::DeleteFileW(path.c_str()) ? Error{} : error_of(::GetLastError());
}

std::uint64_t process_id() { return ::GetCurrentProcessId(); }

Error rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is there.
    if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return Error{};
    return error_of(::GetLastError());
}

std::vector<FolderFile> files_beginning_with(const std::filesystem::path& folder, const std::filesystem::path& prefix) {
    std::vector<FolderFile> found;
    const std::wstring& start = prefix.native();
    // The pattern's wildcard is the only one: a name holding * or ? names no file here.
    if (start.find_first_of(L"*?") != std::wstring::npos) return found;
    const std::wstring pattern = (folder.empty() ? std::filesystem::path(L".") : folder).native() + L"\\" + start + L"*";
    WIN32_FIND_DATAW entry{};
    const HANDLE listing = ::FindFirstFileW(pattern.c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return found;
    do {
        // A folder or a link (a reparse point) is no file of ours.
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        const std::wstring_view name(entry.cFileName);
        // The pattern matches short (8.3) names too: only the name itself counts.
        if (name.substr(0, start.size()) != start) continue;
        found.push_back({std::filesystem::path(std::wstring(name)),
                         (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
    } while (::FindNextFileW(listing, &entry));
    ::FindClose(listing);
    return found;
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

void write_error_text(Handle errors, std::string_view text) {
    const HANDLE error_stream = native_of(errors);
    // A name typed on the console is UTF-8 here: the console shows it as typed when it is
    // given in UTF-16, whatever the console's output code page.
    if (is_console(error_stream) && name_code_page() == CP_UTF8) {
        const std::wstring wide = wide_text(text, CP_UTF8);
        DWORD put = 0;
        if (::WriteConsoleW(error_stream, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr)) return;
    }
    (void)write_all(errors, text.data(), text.size());
}

Error write_text(Handle stream, std::string_view utf8_text) {
    const HANDLE native = native_of(stream);
    if (is_console(native)) {
        const std::wstring wide = wide_text(utf8_text, CP_UTF8);
        DWORD put = 0;
        if (::WriteConsoleW(native, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr)) return Error{};
    }
    // A text stream of the C runtime writes each line feed as CR LF: files and pipes get the
    // bytes they always got.
    std::string bytes;
    bytes.reserve(utf8_text.size() + utf8_text.size() / 16);
    for (const char c : utf8_text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return write_all(stream, bytes.data(), bytes.size());
}

void write_backtrace(Handle errors) {
    void* frames[62];
    const USHORT count = ::RtlCaptureStackBackTrace(0, 62, frames, nullptr);
    const HANDLE process = ::GetCurrentProcess();
    ::SymSetOptions(SYMOPT_DEFERRED_LOADS);
    const bool symbols = ::SymInitialize(process, nullptr, TRUE) != 0;
    alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 512];
    // The walk may go on past the outermost call, into addresses of no loaded module (zero
    // among them): the chain of calls ends at the first such address.
    const auto is_frame = [](void* address) {
        HMODULE module = nullptr;
        return address != nullptr &&
               ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    static_cast<LPCWSTR>(address), &module) != 0;
    };
    for (USHORT i = 0; i < count && is_frame(frames[i]); ++i) {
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
        (void)write_all(errors, text.data(), text.size());
    }
    if (symbols) ::SymCleanup(process);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    // The narrow arguments have passed through the ANSI code page, which changes or drops
    // the letters it lacks: the wide command line has them as typed.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    std::vector<std::string> arguments;
    for (int k = 1; k < count; ++k) arguments.push_back(utf8_text(wide[k]));
    ::LocalFree(wide);
    return arguments;
}

std::filesystem::path argument_path(const std::string& argument) {
    return std::filesystem::path(wide_text(without_surrounding_quotes(argument), CP_UTF8));
}

std::filesystem::path executable_path() {
    // A buffer that the name fills up may hold a cut name: grown until it fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (size == 0) return {};
        if (size < name.size()) {
            name.resize(size);
            return std::filesystem::path(name);
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

std::string user_locale() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID locale = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
    const int length = ::LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0);
    return length > 1 ? utf8_text(std::wstring_view(name, static_cast<std::size_t>(length - 1))) : std::string();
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

}  // namespace ploskvin::platform
