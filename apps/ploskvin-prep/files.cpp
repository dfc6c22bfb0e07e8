#include "ploskvin-prep/files.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/prep_error.hpp"

namespace ploskvin::prep {

namespace {

// `what` names the file and the system's reason.
std::string because(const std::filesystem::path& path, Message what, platform::Error error) {
    return say(what, {{"file", path.string()}, {"reason", platform::error_text(error)}});
}

platform::Handle open_for_reading(const std::filesystem::path& path) {
    const platform::OpenResult opened = platform::open_path(path, platform::OpenMode::read_only, false);
    if (!opened.handle.valid()) throw PrepError(because(path, Message::files_cannot_open_for_reading, opened.error));
    // A pipe or device may never end (/dev/zero, a FIFO) and a folder holds no bytes.
    if (!platform::is_regular_file(opened.handle)) {
        platform::close_file(opened.handle);
        const bool folder = platform::path_status(path).kind == platform::FileKind::directory;
        throw PrepError(say(folder ? Message::files_cannot_read_folder : Message::files_cannot_read_not_regular,
                            {{"file", path.string()}}));
    }
    return opened.handle;
}

// Why the output named with `status` must not take a made file whatever --force says; ""
// when it may.
std::string unsafe_output(const platform::PathStatus& status, const std::vector<std::filesystem::path>& inputs) {
    if (status.kind == platform::FileKind::directory) return say(Message::files_folder_never_replaced);
    if (status.kind == platform::FileKind::other) return say(Message::files_device_never_replaced);
    if (!status.identity) return {};
    for (const std::filesystem::path& in : inputs) {
        if (platform::path_status(in).identity == status.identity) {
            return say(Message::files_output_is_input, {{"input", in.string()}});
        }
    }
    return {};
}

void refuse_unsafe_output(const std::filesystem::path& out, const std::vector<std::filesystem::path>& inputs) {
    const std::string why = unsafe_output(platform::path_status(out), inputs);
    if (!why.empty()) throw PrepError(say(Message::files_cannot_write, {{"file", out.string()}, {"reason", why}}));
}

}  // namespace

std::string fixed(double value, int decimals) {
    char text[400];  // the largest double has 309 digits before the point
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    (void)error;  // 400 bytes hold any double with up to 80 decimals
    return std::string(text, end);
}

std::string read_whole_file(const std::filesystem::path& path, std::uint64_t limit) {
    const platform::Handle file = open_for_reading(path);
    const auto too_large = [&] {
        platform::close_file(file);
        return PrepError(
            say(Message::files_too_large, {{"file", path.string()}, {"megabytes", std::to_string(limit >> 20)}}));
    };
    const std::uint64_t size = platform::file_size(file);
    if (size > limit) throw too_large();
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The file grew while it was read.
            if (filled > limit) throw too_large();
            bytes.resize(std::min<std::size_t>(bytes.size() * 2, static_cast<std::size_t>(limit) + 1));
        }
        const platform::ReadResult got = platform::read_some(file, bytes.data() + filled, bytes.size() - filled);
        if (got.error) {
            platform::close_file(file);
            throw PrepError(because(path, Message::files_cannot_read, got.error));
        }
        if (got.count == 0) break;
        filled += got.count;
    }
    platform::close_file(file);
    if (filled > limit) throw too_large();
    bytes.resize(filled);
    return bytes;
}

InputFile::InputFile(const std::filesystem::path& path) : path_(path), handle_(open_for_reading(path)) {
    size_ = platform::file_size(handle_);
}

InputFile::~InputFile() { platform::close_file(handle_); }

void InputFile::read_at(std::uint64_t offset, char* into, std::size_t size) const {
    std::size_t filled = 0;
    while (filled < size) {
        const platform::ReadResult got = platform::read_at(handle_, offset + filled, into + filled, size - filled);
        if (got.error) throw PrepError(because(path_, Message::files_cannot_read, got.error));
        if (got.count == 0) {
            throw PrepError(say(Message::files_ends_early, {{"file", path_.string()},
                                                            {"size", std::to_string(size)},
                                                            {"offset", std::to_string(offset)},
                                                            {"end", std::to_string(offset + filled)}}));
        }
        filled += got.count;
    }
}

void refuse_to_replace(const std::filesystem::path& out, bool replace,
                       const std::vector<std::filesystem::path>& inputs) {
    const platform::PathStatus status = platform::path_status(out);
    const std::string why = unsafe_output(status, inputs);
    if (!why.empty()) throw PrepError(say(Message::files_cannot_write, {{"file", out.string()}, {"reason", why}}));
    if (replace || !status.exists) return;
    throw PrepError(say(status.kind == platform::FileKind::missing ? Message::files_dangling_link_left_as_it_is
                                                                   : Message::files_left_as_it_is,
                        {{"file", out.string()}}));
}

namespace {

PrepError nothing_to_write(const std::filesystem::path& out) {
    return PrepError(say(Message::files_nothing_to_write, {{"file", out.string()}}));
}

}  // namespace

void write_whole_file(const std::filesystem::path& out, std::string_view bytes,
                      const std::vector<std::filesystem::path>& inputs) {
    if (bytes.empty()) throw nothing_to_write(out);
    PartFile part(out, inputs);
    part.write(bytes);
    part.commit();
}

PartFile::PartFile(const std::filesystem::path& out, const std::vector<std::filesystem::path>& inputs)
    : out_(out), inputs_(inputs) {
    refuse_unsafe_output(out, inputs);
    // A name of its own, made new: a file or link left there (by a run that was stopped, or
    // an input so named) is never opened, emptied or written through.
    constexpr int names_tried = 100;
    platform::OpenResult opened;
    for (int k = 1; k <= names_tried; ++k) {
        part_ = out;
        part_ += k == 1 ? std::string(".part") : ".part" + std::to_string(k);
        opened = platform::create_new_file(part_);
        if (opened.handle.valid() || !platform::is_name_taken(opened.error)) break;
    }
    if (!opened.handle.valid()) {
        throw PrepError(say(Message::files_cannot_create, {{"file", out_.string()},
                                                           {"part", part_.string()},
                                                           {"reason", platform::error_text(opened.error)}}));
    }
    handle_ = opened.handle;
    open_ = true;
}

PartFile::~PartFile() {
    if (!open_) return;
    platform::close_file(handle_);
    platform::remove_file(part_);
}

void PartFile::fail(const std::string& why) {
    if (open_) platform::close_file(handle_);
    open_ = false;
    platform::remove_file(part_);
    throw PrepError(say(Message::files_cannot_write, {{"file", out_.string()}, {"reason", why}}));
}

void PartFile::write(std::string_view bytes) {
    if (bytes.empty()) return;
    const platform::Error error = platform::write_all(handle_, bytes.data(), bytes.size());
    if (error) fail(platform::error_text(error));
    written_ = true;
}

void PartFile::commit() {
    if (!written_) {
        platform::close_file(handle_);
        open_ = false;
        platform::remove_file(part_);
        throw nothing_to_write(out_);
    }
    const platform::Error closed = platform::close_file(handle_);
    open_ = false;
    if (closed) fail(platform::error_text(closed));
    // What `out` is may have changed while the file was written.
    const std::string why = unsafe_output(platform::path_status(out_), inputs_);
    if (!why.empty()) fail(why);
    const platform::Error error = platform::replace_file(part_, out_);
    if (error) fail(platform::error_text(error));
}

BlockReader::BlockReader(const InputFile& file, std::size_t block) : file_(file), block_(block) {}

bool BlockReader::read_next(std::size_t keep_from) {
    if (at_end()) return false;
    const std::size_t kept = size_ - std::min(keep_from, size_);
    if (kept > 0) std::memmove(buffer_.data(), buffer_.data() + (size_ - kept), kept);
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block_, file_.size() - offset_));
    if (kept + count > whole_file_limit) {
        throw PrepError(say(Message::heights_line_too_long,
                            {{"file", file_.path().string()}, {"megabytes", std::to_string(whole_file_limit >> 20)}}));
    }
    if (buffer_.size() < kept + count) buffer_.resize(kept + count);
    file_.read_at(offset_, buffer_.data() + kept, count);
    offset_ += count;
    size_ = kept + count;
    return true;
}

void BlockReader::rewind() {
    offset_ = 0;
    size_ = 0;
}

std::string show_number(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;  // 32 bytes hold any double's shortest form
    return std::string(text, end);
}

std::string show_number(float value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;  // 32 bytes hold any float's shortest form
    return std::string(text, end);
}

std::string show_metres(double metres) { return fixed(metres, 3); }
std::string show_degrees(double degrees) { return fixed(degrees, 4); }

std::string trimmed_name(std::string_view name) {
    const std::size_t last = name.find_last_not_of(' ');
    return std::string(name.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

std::string show_text(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string shown = "'";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 15];
        }
    }
    return shown + "'";
}

}  // namespace ploskvin::prep
