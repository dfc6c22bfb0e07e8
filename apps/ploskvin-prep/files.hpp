// Whole files in memory, files read at places, files replaced whole, and how numbers and
// names are shown in reports. Every file operation goes through the platform layer, so a
// failure carries the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "ploskvin-prep/prep_error.hpp"  // ReportUndelivered is one

namespace ploskvin::prep {

// Largest file read whole into memory (a points file, an export, a grid file), bytes: a
// points file of a million points is about 30 MB, a grid file 350 kB. Beyond it a file is
// refused, whatever it holds, so that memory stays bounded by the work.
inline constexpr std::uint64_t whole_file_limit = std::uint64_t{256} << 20;

// The file's bytes; throws PrepError naming the file and the system's reason, and when the
// file is not a regular file (a folder, a pipe, a device such as /dev/zero: read only
// files, never waited on) or holds more than `limit` bytes.
std::string read_whole_file(const std::filesystem::path& path, std::uint64_t limit = whole_file_limit);

// A regular file open for reading at places; closed when it goes.
class InputFile {
public:
    // Throws PrepError naming the file and the system's reason, and when the file is not a
    // regular file.
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::uint64_t size() const { return size_; }
    const std::filesystem::path& path() const { return path_; }
    // Fills `into` with the `size` bytes at `offset`; throws PrepError when the file gives
    // fewer (its size changed) or the system refuses.
    void read_at(std::uint64_t offset, char* into, std::size_t size) const;

private:
    std::filesystem::path path_;
    platform::Handle handle_;
    std::uint64_t size_ = 0;
};

// A file read from its start in blocks: the bytes at hand are the bytes kept from before and
// the next block after them, so that a line cut by a block's end is whole again.
class BlockReader {
public:
    static constexpr std::size_t block_size = std::size_t{1} << 20;
    // With `turns` buffers taken in turn, the bytes at hand stay where they are while the next
    // `turns - 1` blocks are read (views into them hold that long); with one, until the next.
    explicit BlockReader(const InputFile& file, std::size_t block = block_size, std::size_t turns = 1);
    // The bytes at hand, and whether they reach the file's end.
    std::string_view bytes() const { return {buffers_[turn_].data(), size_}; }
    bool at_end() const { return offset_ == file_.size(); }
    // Keeps the bytes at hand from `keep_from` on and reads the next block after them; false
    // (nothing read) at the file's end. Throws PrepError when the system refuses, and when
    // the bytes kept outgrow whole_file_limit (a line longer than any export holds).
    bool read_next(std::size_t keep_from);
    // Back to the file's start, nothing at hand.
    void rewind();
    // The blocks read from now on are `block` bytes each.
    void read_blocks_of(std::size_t block) { block_ = block; }

private:
    const InputFile& file_;
    std::size_t block_;
    std::vector<std::vector<char>> buffers_;
    std::size_t turn_ = 0;  // the buffer of the bytes at hand
    std::size_t size_ = 0;
    std::uint64_t offset_ = 0;  // where the next block begins
};

// Throws PrepError unless a made file may take the name `out`: it must not be one of the
// files `inputs` name (compared by file identity, so links and other spellings of a name
// count), nor anything but a regular file (a symbolic link, whatever it leads to, a folder,
// device or pipe is never replaced, whatever `replace` says; the refusal says which); and a
// regular file of that name is replaced only when `replace` was asked for. Commands call it
// before any work, so a refused run costs nothing; PartFile checks it all again.
void refuse_to_replace(const std::filesystem::path& out, bool replace,
                       const std::vector<std::filesystem::path>& inputs = {});

// The report of a command that makes a file did not reach its reader (a full disk, a closed
// pipe), so the made file was removed and `out` left as it was. Its text says so; the
// program's main says the stream's own reason instead.
class ReportUndelivered : public PrepError {
public:
    using PrepError::PrepError;
};

// True when `report` failed only on the line written after a made file took its name: the
// run's outcome stands, the file is there, and only that line is missing.
bool report_failed_after_commit(std::ostream& report);

// A file written in parts and given the name `out` when whole. Until then `out` is
// untouched: the bytes go to a new file beside it, `out` with ".part-" and the number of
// the process added (made new, so an existing file or link is never opened, emptied or
// written through), removed when it goes uncommitted (a failure, an exception on the way).
// Other files so named (parts of runs that were stopped, or that still run) are never
// touched; commit() names them in the report.
class PartFile {
public:
    // Refuses what refuse_to_replace refuses (PrepError, nothing made).
    PartFile(const std::filesystem::path& out, bool replace, const std::vector<std::filesystem::path>& inputs = {});
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    // The next bytes; throws PrepError (the new file removed) when the system refuses.
    void write(std::string_view bytes);
    // Closes the new file; adds to `report` a line for each other part found beside `out`;
    // flushes `report` and throws ReportUndelivered when it failed, so that whatever can fail
    // is done before `out` changes. Then gives the new file the name `out` in one step: when
    // `replace` was not asked for, a step that fails if the name has meanwhile been taken (a
    // run beside this one), refused with refuse_to_replace's words. Only then `last_line`
    // goes to `report`, whose failure no longer changes the outcome (report_failed_after_commit).
    // Throws PrepError, the new file removed and `out` as it was, on any failure, and when
    // nothing was written.
    void commit(std::ostream& report, const std::string& last_line);
    // The new file's name.
    const std::filesystem::path& part() const { return part_; }

private:
    std::filesystem::path out_;
    bool replace_;
    std::vector<std::filesystem::path> inputs_;
    std::vector<platform::FolderFile> others_;  // other parts beside `out` when the run began
    std::filesystem::path part_;
    platform::Handle handle_;
    bool open_ = false;      // the handle is open
    bool made_ = false;      // the new file is there under its own name
    bool written_ = false;
    void discard();
    [[noreturn]] void fail(const std::string& why);
};

// `value` with `decimals` digits after the point (0 to 80), correctly rounded: 46.0511 with
// 9 decimals is "46.051100000".
std::string fixed(double value, int decimals);
// The shortest text that reads back to the same double ("46.0511", "inf", "nan").
std::string show_number(double value);
std::string show_number(float value);
// Heights and differences to the millimetre ("0.020"), positions to 1/10,000 of a degree
// ("45.8667"); "nan" and "inf" as they are.
std::string show_metres(double metres);
std::string show_degrees(double degrees);


// A name without the blanks at its end, as the program keeps and shows it.
std::string trimmed_name(std::string_view name);

// Bytes between apostrophes, with those that are not printable ASCII as \xHH.
std::string show_text(std::string_view bytes);

}  // namespace ploskvin::prep
