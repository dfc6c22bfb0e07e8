#include "textio/units.hpp"

#include <charconv>
#include <optional>

#include "platform/platform.hpp"

namespace ploskvin::textio {

namespace {

constexpr std::string_view console_input_name = "stdin";
constexpr std::string_view console_output_name = "stdout";
// Marks the reason line of the fatal diagnostic as a run-time error.
constexpr std::string_view reason_label = "PLOSKVIN run-time error: ";

std::string_view source_file_name(const SourceLocation& where) {
    const std::string_view path = where.file_name();
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string decimal(long value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    return std::string(digits, end);
}

// Only the blank counts as trailing padding of a name field.
std::string prepared_name(std::string_view field) {
    const std::size_t last = field.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view{} : field.substr(0, last + 1));
}

}  // namespace

Units::Units() {
    errors_ = platform::standard_error();
    // One byte a time: what lies beyond the answers is left to whoever reads the input next.
    connect_console(std::make_unique<ByteSource>(platform::standard_input(), 1), platform::standard_output());
}

Units::Units(const GivenConsole& console) : errors_(console.errors) {
    connect_console(std::make_unique<ByteSource>(console.input), console.output);
}

void Units::connect_console(std::unique_ptr<ByteSource> input_bytes, platform::Handle output_file) {
    platform::reset_floating_point();

    Unit& input = table_[0];
    input.number = console_input_unit;
    input.connected = input.console = input.named = true;
    input.name = console_input_name;
    input.access = Access::read_only;
    input.source = std::move(input_bytes);

    Unit& output = table_[1];
    output.number = console_output_unit;
    output.connected = output.console = output.named = true;
    output.name = console_output_name;
    output.file = output_file;
    output.access = Access::write_only;
    output.output.attach(output.file);

    record_.reserve(256);
}

Units::~Units() { release_all(); }

Units::Unit* Units::search(int number) {
    for (std::size_t slot = 0; slot < table_.size(); ++slot) {
        Unit& unit = table_[slot];
        if (!unit.connected || unit.number != number) continue;
        if (static_cast<unsigned>(number) < found_at_.size()) {
            found_at_[static_cast<unsigned>(number)] = static_cast<unsigned char>(slot);
        }
        return &unit;
    }
    return nullptr;
}

Units::Unit& Units::searched_unit(const Request& request) {
    Unit* const unit = search(request.unit);
    // A request on a unit that is not connected has nothing to read or write.
    if (unit == nullptr) fatal(request, "Unit not connected");
    return *unit;
}

void Units::connect_existing(Request request, std::string_view name_field) {
    connect(request, name_field, false);
}

void Units::connect_or_create(Request request, std::string_view name_field) {
    connect(request, name_field, true);
}

void Units::connect(Request request, std::string_view name_field, bool create) {
    // The program connects each unit once; a second connection would lose the first.
    if (find(request.unit) != nullptr) fatal(request, "Unit already connected");
    const std::string name = prepared_name(name_field);

    // The same file may not be connected to two units, whatever path names it.
    if (const std::optional<platform::FileIdentity> identity = platform::identity_of_path(name)) {
        for (Unit& other : table_) {
            // A match with a console unit is no error.
            if (!other.connected || other.console) continue;
            if (platform::identity_of_handle(other.file) == identity) {
                fatal(request, "File already opened in another unit");
            }
        }
    }

    // Read and write; read only when access was refused; write only when reading was refused too.
    platform::OpenResult opened = platform::open_file(name, platform::OpenMode::read_write, create);
    Access access = Access::read_write;
    if (!opened.handle.valid() && platform::is_access_refused(opened.error)) {
        opened = platform::open_file(name, platform::OpenMode::read_only, false);
        access = Access::read_only;
        if (!opened.handle.valid() && platform::is_permission_or_missing(opened.error)) {
            opened = platform::open_file(name, platform::OpenMode::write_only, create);
            access = Access::write_only;
        }
    }
    if (!opened.handle.valid()) {
        fatal(request, "Cannot open file '" + name + "': " + platform::error_text(opened.error));
    }

    Unit* slot = nullptr;
    for (Unit& unit : table_) {
        if (!unit.connected) {
            slot = &unit;
            break;
        }
    }
    if (slot == nullptr) {
        (void)platform::close_file(opened.handle);
        fatal(request, "Too many units connected");
    }
    Unit& unit = *slot;
    unit.number = request.unit;
    unit.connected = unit.named = true;
    unit.console = false;
    unit.name = name;
    unit.file = opened.handle;
    unit.access = access;
    if (access != Access::write_only) unit.source = std::make_unique<ByteSource>(unit.file);
    if (access != Access::read_only) unit.output.attach(unit.file);
    unit.end_state = platform::file_size(unit.file) == 0 ? EndState::at_end : EndState::content_ahead;
}

ByteSource& Units::input(Request request) {
    return *readable(request).source;
}

bool Units::settle_read(Request request, const Outcome& outcome, EndOfFile at_end) {
    return settle_read(request, connected_unit(request), outcome, at_end);
}

bool Units::settle_read(const Request& request, Unit& unit, const Outcome& outcome, EndOfFile at_end) {
    // A failed read of the system ends the source early; that is never an ordinary end.
    if (unit.source->error()) fatal(request, platform::error_text(unit.source->error()));
    switch (outcome.status) {
        case Status::done:
            return true;
        case Status::end_of_file:
            if (at_end == EndOfFile::caller_handles) return false;
            break;
        case Status::failure:
            break;
    }
    fatal(request, outcome.reason());
}

void Units::hand_over(const Request& request, Unit& unit, std::string_view record) {
    const platform::Error error = unit.output.put(record);
    // Console output the system refuses is lost without a word; results never are.
    if (error && !unit.console) refused(request, unit, error);
}

void Units::cut_after_first_write(const Request& request, Unit& unit) {
    // What an existing file held beyond this run's first request is cut off.
    if (const platform::Error error = unit.output.flush()) refused(request, unit, error);
    if (const platform::Error error = platform::cut_file(unit.file, unit.output.position())) {
        fatal(request, platform::error_text(error));
    }
    unit.output.file_ends_here();
    unit.end_state = EndState::at_end;
}

void Units::keep_whole_records(Unit& unit) {
    // A file on disk keeps no part of a record the system took only in part. When the
    // system refuses the cut as well, the refused write is still what the run reports.
    if (!unit.console && unit.output.buffered() && unit.file.valid()) {
        (void)platform::cut_file(unit.file, unit.output.whole_records_end());
    }
}

void Units::refused(const Request& request, Unit& unit, platform::Error error) {
    keep_whole_records(unit);
    fatal(request, platform::error_text(error));
}

void Units::write_list(Request request, std::initializer_list<std::string_view> items) {
    Unit& unit = writable(request);
    RecordSink sink{*this, request, unit};
    format_list(sink, std::span<const std::string_view>(items.begin(), items.size()));
    write_completed(request, unit);
}

platform::Error Units::release(Unit& unit) {
    platform::Error error;
    if (unit.access != Access::read_only) error = unit.output.flush();
    if (error) keep_whole_records(unit);
    if (!unit.console && unit.file.valid()) {
        const platform::Error close_error = platform::close_file(unit.file);
        if (!error) error = close_error;
        unit.file = platform::Handle{};
    }
    return unit.console ? platform::Error{} : error;
}

void Units::forget(Unit& unit) {
    unit.connected = unit.named = false;
    unit.source.reset();
    unit.output.detach();
}

void Units::release_all() {
    for (Unit& unit : table_) {
        if (!unit.connected) continue;
        (void)release(unit);
        forget(unit);
    }
}

void Units::close(Request request) {
    Unit* unit = find(request.unit);
    if (unit == nullptr) return;
    // Results the system refused to take at closing are results lost.
    if (const platform::Error error = release(*unit)) fatal(request, platform::error_text(error));
    forget(*unit);
}

int Units::end_normally(SourceLocation where) {
    const platform::FloatingPointFlags flags = platform::floating_point_flags();
    if (flags.any()) {
        std::string note = "Note: The following floating-point exceptions are signalling:";
        if (flags.invalid) note += " IEEE_INVALID_FLAG";
        if (flags.divide_by_zero) note += " IEEE_DIVIDE_BY_ZERO";
        if (flags.overflow) note += " IEEE_OVERFLOW_FLAG";
        if (flags.underflow) note += " IEEE_UNDERFLOW_FLAG";
        if (flags.denormal) note += " IEEE_DENORMAL";
        note += '\n';
        platform::write_error_text(errors_, note);
    }
    for (Unit& unit : table_) {
        if (!unit.connected) continue;
        if (const platform::Error error = release(unit)) {
            fatal(Request(unit.number, where), platform::error_text(error));
        }
        forget(unit);
    }
    return normal_end_status;
}

void Units::fatal(const Request& request, std::string_view reason) {
    std::string text = "At line " + decimal(static_cast<long>(request.where.line())) + " of file ";
    text += source_file_name(request.where);
    text += " (unit = " + decimal(request.unit);
    const Unit* unit = find(request.unit);
    if (unit != nullptr && unit->named) {
        text += ", file = '" + unit->name + "'";
    }
    text += ")\n";
    text += reason_label;
    text += reason;
    text += "\n\nError termination. Backtrace:\n";
    // Unbuffered and before any unit is closed; the frames are those active at the failure.
    platform::write_error_text(errors_, text);
    platform::write_backtrace(errors_);
    throw FatalError{};
}

int Units::end_after_fatal() {
    // Everything completed before the failure reaches its file; errors now change nothing.
    release_all();
    return fatal_end_status;
}

}  // namespace ploskvin::textio
