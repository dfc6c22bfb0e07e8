// Units: the numbered connections through which the program reads and writes,
// and the two ways a run ends (the normal end and the fatal input/output error).
//
// Units 5 (console input, "stdin") and 6 (console output, "stdout") exist from
// the start; file units are connected by name. Every request carries the place
// in the source that made it, shown by the fatal diagnostic.
//
// Neither end stops the process: a run ends by returning its exit status (Units::run),
// which the program's main returns, and which a test or a fuzzer running whole runs in
// its own process simply looks at.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "textio/byte_source.hpp"
#include "textio/format.hpp"
#include "textio/freeformat.hpp"
#include "textio/list_item.hpp"
#include "textio/outcome.hpp"
#include "textio/output_stream.hpp"
#include "textio/source_location.hpp"

namespace ploskvin::textio {

inline constexpr int console_input_unit = 5;
inline constexpr int console_output_unit = 6;

// A request on a unit, with the place in the source that makes it. Converting a
// unit number takes the location of the call.
struct Request {
    int unit;
    SourceLocation where;
    Request(int unit_number, SourceLocation location = SourceLocation::current())
        : unit(unit_number), where(location) {}
};

enum class Access { read_write, read_only, write_only };
// What the end of the file does to a read: it ends the run, or it is the caller's to handle
// (the read then returns false), as at the point-record read.
enum class EndOfFile { ends_run, caller_handles };
enum class EndState { content_ahead, at_end };

// Exit statuses of the two ends of a run.
inline constexpr int normal_end_status = 0;
inline constexpr int fatal_end_status = 2;

// How a fatal input/output error leaves the program's code: thrown by Units::fatal once the
// diagnostic is on the error stream, caught by Units::run, which ends the run.
struct FatalError {};

// The console and error stream of a run made inside the caller's own process (a test, a
// fuzzer) rather than those of the process.
struct GivenConsole {
    std::span<const char> input;  // everything typed at the console (not copied: it must outlive the units)
    platform::Handle output;      // an open file or device for the console output (not owned)
    platform::Handle errors;      // an open file or device for the error stream (not owned)
};

class Units {
public:
    // The process's standard streams as the console and the error stream. Connects the
    // console units and starts the run's floating-point state afresh. The process itself
    // (missing standard streams, signals) is the program's main's to set up, before this.
    Units();
    // The same over a given console and error stream.
    explicit Units(const GivenConsole& console);
    // Releases any file still connected (a run ended by Units::run has none).
    ~Units();
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;

    // Runs the program's code, `program`, which ends the run with `return end_normally()`;
    // a fatal input/output error on the way unwinds to here and ends the run as well.
    // Returns the run's exit status: normal_end_status or fatal_end_status.
    template <class Program>
    int run(Program&& program) {
        try {
            return program();
        } catch (const FatalError&) {
            return end_after_fatal();
        }
    }

    // Connects a unit to an existing file; the name field loses its trailing blanks.
    void connect_existing(Request request, std::string_view name_field);
    // The same, but a missing file is created empty. An existing file keeps its
    // content until the first write request completes, which cuts it there.
    void connect_or_create(Request request, std::string_view name_field);
    // Writes out held output and releases the file; a unit not connected is left alone.
    void close(Request request);

    // Reads one item list. Returns false only at the end of the file, and only when the
    // caller handles it; every other failure ends the run. With a report, also tells what
    // the read read (list_item.hpp).
    bool read_list(Request request, std::span<const ListItem> items, EndOfFile at_end,
                   ListReport* report = nullptr) {
        Unit& unit = readable(request);
        const Outcome outcome = textio::read_list(*unit.source, items, unit.value_texts, report);
        // The usual read, done on a unit that has met no error of the system, is settled here.
        if (outcome.ok() && !unit.source->error()) [[likely]]
            return true;
        return settle_read(request, unit, outcome, at_end);
    }

    // The unit's input bytes, after the direction test, for readers of its own kind.
    ByteSource& input(Request request);
    // Settles the outcome of a read of input(request): as read_list does.
    bool settle_read(Request request, const Outcome& outcome, EndOfFile at_end);

    // List output: one record of the items after one blank.
    void write_list(Request request, std::initializer_list<std::string_view> items);
    // Template output: executes template T against the items.
    template <TemplateText T, class... Items>
    void write(Request request, const Items&... items) {
        Unit& unit = writable(request);
        RecordSink sink{*this, request, unit};
        format_template<T>(sink, items...);
        write_completed(request, unit);
    }

    // The normal end: the floating-point note if a flag is raised, every unit closed.
    // Returns normal_end_status.
    int end_normally(SourceLocation where = SourceLocation::current());
    // The fatal input/output error: writes the diagnostic and leaves the program's code by
    // FatalError; run() then closes every unit.
    [[noreturn]] void fatal(const Request& request, std::string_view reason);

private:
    struct Unit {
        int number = 0;
        bool connected = false;
        bool console = false;
        bool named = false;  // a unit being connected has no name yet
        std::string name;
        platform::Handle file;
        Access access = Access::read_write;
        EndState end_state = EndState::at_end;
        std::unique_ptr<ByteSource> source;
        OutputStream output;
        ValueTextRoom value_texts;
    };

    // Where a write request's records go: straight into the unit's output block when they
    // fit there as they stand, otherwise into the record buffer and over to the unit's
    // stream one record at a time.
    struct RecordSink {
        Units& units;
        const Request& request;
        Unit& unit;
        bool in_place = false;
        [[gnu::always_inline]] char* space(std::size_t bytes) {
            if (char* const place = unit.output.place_for(bytes)) {
                in_place = true;
                return place;
            }
            units.record_.resize(bytes);
            return units.record_.data();
        }
        [[gnu::always_inline]] void operator()(std::string_view record) {
            if (in_place) {
                unit.output.placed(record.size());
            } else {
                units.hand_over(request, unit, record);
            }
        }
    };

    void connect(Request request, std::string_view name_field, bool create);
    // The connected unit of that number, or nullptr (for connecting, closing and the end
    // after a fatal error): tried where it was found last, then searched for.
    Unit* find(int number) {
        if (Unit* const unit = found_where_last(number)) return unit;
        return search(number);
    }
    // The connected unit of that number if it is still in the entry where it was found last,
    // else nullptr: so the requests of the point loop do not search the table.
    Unit* found_where_last(int number) {
        if (static_cast<unsigned>(number) < found_at_.size()) {
            Unit& unit = table_[found_at_[static_cast<unsigned>(number)]];
            if (unit.connected && unit.number == number) return &unit;
        }
        return nullptr;
    }
    Unit* search(int number);
    // The connected unit of the request; otherwise the run ends. Inline, so that the requests
    // of the point loop make no call.
    Unit& connected_unit(const Request& request) {
        if (Unit* const unit = found_where_last(request.unit)) [[likely]]
            return *unit;
        return searched_unit(request);
    }
    Unit& searched_unit(const Request& request);
    // The same, for a read or a write: no data moves before the direction test.
    Unit& readable(const Request& request) {
        Unit& unit = connected_unit(request);
        if (unit.access == Access::write_only) [[unlikely]]
            fatal(request, "Cannot read from file opened for WRITE");
        return unit;
    }
    Unit& writable(const Request& request) {
        Unit& unit = connected_unit(request);
        if (unit.access == Access::read_only) [[unlikely]]
            fatal(request, "Cannot write to file opened for READ");
        return unit;
    }
    bool settle_read(const Request& request, Unit& unit, const Outcome& outcome, EndOfFile at_end);
    void hand_over(const Request& request, Unit& unit, std::string_view record);
    // After a write request: the first one on a file that held content cuts it there.
    void write_completed(const Request& request, Unit& unit) {
        if (unit.end_state == EndState::content_ahead) [[unlikely]]
            cut_after_first_write(request, unit);
    }
    void cut_after_first_write(const Request& request, Unit& unit);
    // After a refused write: cuts the unit's file back to its last whole record.
    void keep_whole_records(Unit& unit);
    // A refused write to a file unit: its file keeps whole records only, and the run ends.
    [[noreturn]] void refused(const Request& request, Unit& unit, platform::Error error);
    // Writes out a unit's held output and releases its file, keeping its entry (so that a
    // failure here is still reported with the unit's name). Returns the system's error, or none.
    platform::Error release(Unit& unit);
    void forget(Unit& unit);
    // Releases and forgets every connected unit, letting errors go: the run is ending.
    void release_all();
    // After the diagnostic: every unit closed, so that everything completed before the
    // failure is in its file. Returns fatal_end_status.
    int end_after_fatal();
    // Units 5 and 6 over the given input and output, and the run's floating-point state afresh.
    void connect_console(std::unique_ptr<ByteSource> input, platform::Handle output);

    std::array<Unit, 8> table_;
    std::array<unsigned char, 32> found_at_{};  // by unit number: the entry where it was found last
    std::string record_;
    platform::Handle errors_;  // the error stream
};

}  // namespace ploskvin::textio
