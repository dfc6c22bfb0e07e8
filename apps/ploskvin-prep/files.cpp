#include "ploskvin-prep/files.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ostream>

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
// when it may. Only a regular file is ever replaced, and only the name itself: renaming over
// a link would put a file of ours where the link was (/dev/stdout, as root, for every
// program of the machine), and writing through it would reach a file not named.
std::string unsafe_output(const platform::PathStatus& status, const std::vector<std::filesystem::path>& inputs) {
    if (status.identity) {
        for (const std::filesystem::path& in : inputs) {
            if (platform::path_status(in).identity == status.identity) {
                return say(Message::files_output_is_input, {{"input", in.string()}});
            }
        }
    }
    if (status.symbolic_link) return say(Message::files_link_never_replaced);
    switch (status.kind) {
        case platform::FileKind::missing:
        case platform::FileKind::regular: return {};
        case platform::FileKind::directory: return say(Message::files_folder_never_replaced);
        case platform::FileKind::pipe: return say(Message::files_pipe_never_replaced);
        case platform::FileKind::device: return say(Message::files_device_never_replaced);
        case platform::FileKind::other: break;
    }
    return say(Message::files_special_never_replaced);
}

PrepError left_as_it_is(const std::filesystem::path& out) {
    return PrepError(say(Message::files_left_as_it_is, {{"file", out.string()}}));
}

// Parts of this program's runs: ".part" (and ".part2"...) of earlier versions, ".part-" and a
// run's number now.
bool names_a_part(const std::filesystem::path& name, const std::filesystem::path& prefix) {
    const auto& whole = name.native();
    const auto rest = whole.substr(prefix.native().size());
    if (rest.empty() || rest.front() == '-') return true;
    return std::all_of(rest.begin(), rest.end(), [](auto c) { return c >= '0' && c <= '9'; });
}

// Where the report's state of a failure after the commit is kept (std::ios_base::iword).
int after_commit_index() {
    static const int index = std::ios_base::xalloc();
    return index;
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
    if (status.exists && !replace) throw left_as_it_is(out);
}

bool report_failed_after_commit(std::ostream& report) { return report.iword(after_commit_index()) != 0; }

PartFile::PartFile(const std::filesystem::path& out, bool replace, const std::vector<std::filesystem::path>& inputs)
    : out_(out), replace_(replace), inputs_(inputs) {
    refuse_to_replace(out, replace, inputs);
    std::filesystem::path prefix = out.filename();
    prefix += ".part";
    for (platform::FolderFile& other : platform::files_beginning_with(out.parent_path(), prefix)) {
        if (!names_a_part(other.name, prefix)) continue;
        // An input so named is no part (make-grid x.part --out x).
        const auto identity = platform::path_status(out.parent_path() / other.name).identity;
        if (!identity || std::none_of(inputs.begin(), inputs.end(), [&](const std::filesystem::path& in) {
                return platform::path_status(in).identity == identity;
            })) {
            others_.push_back(std::move(other));
        }
    }
    // A name of this run's own, made new: a file or link left there (by a run that was
    // stopped, or an input so named) is never opened, emptied or written through, and a
    // stale part never stands in the way.
    const std::string own = ".part-" + std::to_string(platform::process_id());
    constexpr int names_tried = 100;
    platform::OpenResult opened;
    for (int k = 1; k <= names_tried; ++k) {
        part_ = out;
        part_ += k == 1 ? own : own + "-" + std::to_string(k);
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
    made_ = true;
}

PartFile::~PartFile() { discard(); }

void PartFile::discard() {
    if (open_) platform::close_file(handle_);
    open_ = false;
    if (made_) platform::remove_file(part_);
    made_ = false;
}

void PartFile::fail(const std::string& why) {
    discard();
    throw PrepError(say(Message::files_cannot_write, {{"file", out_.string()}, {"reason", why}}));
}

void PartFile::write(std::string_view bytes) {
    if (bytes.empty()) return;
    const platform::Error error = platform::write_all(handle_, bytes.data(), bytes.size());
    if (error) fail(platform::error_text(error));
    written_ = true;
}

void PartFile::commit(std::ostream& report, const std::string& last_line) {
    if (!written_) {
        discard();
        throw PrepError(say(Message::files_nothing_to_write, {{"file", out_.string()}}));
    }
    const platform::Error closed = platform::close_file(handle_);
    open_ = false;
    if (closed) fail(platform::error_text(closed));
    // The first few by name, then how many more: a folder of many parts says so in one line.
    constexpr std::size_t parts_shown = 10;
    std::sort(others_.begin(), others_.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::size_t shown = 0;
    std::uint64_t more = 0;
    std::uint64_t more_bytes = 0;
    for (const platform::FolderFile& other : others_) {
        // A part of a run that ended meanwhile is gone.
        if (!platform::path_status(out_.parent_path() / other.name).exists) continue;
        if (shown == parts_shown) {
            ++more;
            more_bytes += other.size;
            continue;
        }
        ++shown;
        report << say(Message::files_stale_part, {{"part", (out_.parent_path() / other.name).string()},
                                                  {"size", std::to_string(other.size)},
                                                  {"file", out_.string()}})
               << "\n";
    }
    if (more > 0) {
        report << say_count(Message::files_stale_parts_more, more,
                            {{"file", out_.string()}, {"bytes", std::to_string(more_bytes)}})
               << "\n";
    }
    // The report is the last thing that can fail: once `out` has changed, nothing may.
    if (!report.flush()) {
        discard();
        throw ReportUndelivered(say(Message::files_report_undelivered, {{"file", out_.string()}}));
    }
    // What `out` is may have changed while the file was written.
    const std::string why = unsafe_output(platform::path_status(out_), inputs_);
    if (!why.empty()) fail(why);
    const platform::Error error =
        replace_ ? platform::replace_file(part_, out_) : platform::rename_new(part_, out_);
    if (error && !replace_ && platform::is_name_taken(error)) {
        discard();
        throw left_as_it_is(out_);
    }
    if (error) fail(platform::error_text(error));
    made_ = false;  // the file is `out` now
    report << last_line << "\n";
    if (!report.flush()) report.iword(after_commit_index()) = 1;
}

BlockReader::BlockReader(const InputFile& file, std::size_t block, std::size_t turns)
    : file_(file), block_(block), buffers_(std::max<std::size_t>(turns, 1)) {}

bool BlockReader::read_next(std::size_t keep_from) {
    if (at_end()) return false;
    const std::size_t kept = size_ - std::min(keep_from, size_);
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block_, file_.size() - offset_));
    if (kept + count > whole_file_limit) {
        throw PrepError(say(Message::heights_line_too_long,
                            {{"file", file_.path().string()}, {"megabytes", std::to_string(whole_file_limit >> 20)}}));
    }
    // The bytes kept go to the front of the next buffer in turn (of this one, with one).
    const std::size_t next = (turn_ + 1) % buffers_.size();
    std::vector<char>& to = buffers_[next];
    if (next == turn_) {
        if (kept > 0) std::memmove(to.data(), to.data() + (size_ - kept), kept);
        if (to.size() < kept + count) to.resize(kept + count);
    } else {
        if (to.size() < kept + count) to.resize(kept + count);
        if (kept > 0) std::memcpy(to.data(), buffers_[turn_].data() + (size_ - kept), kept);
    }
    file_.read_at(offset_, to.data() + kept, count);
    turn_ = next;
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
