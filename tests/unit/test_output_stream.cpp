// The output side of a unit: block buffering for regular files, records at once otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "run_harness.hpp"
#include "textio/output_stream.hpp"
#include "platform/platform.hpp"
#include "system_pipe.hpp"

namespace {

using ploskvin::testing::WorkDir;
using ploskvin::textio::OutputStream;
namespace platform = ploskvin::platform;

// The sizes walk through the rules of put() in order, and each on-disk count depends on the pieces
// before it, so changing one size shifts the later totals.
TEST(OutputStream, RegularFileIsWrittenInBlocks) {
    WorkDir dir;
    const std::string path = (dir / "out").string();
    const platform::OpenResult opened = platform::open_file(path, platform::OpenMode::write_only, true);
    ASSERT_TRUE(opened.handle.valid());
    OutputStream stream;
    stream.attach(opened.handle);
    ASSERT_TRUE(stream.buffered());
    // Reads the file again on each call, so it counts only bytes that have left the stream; held
    // bytes show up in position() but not here.
    const auto on_disk = [&] { return ploskvin::testing::read_file(path).size(); };

    const std::string record(100, 'r');
    // put() returns an error that tests true on failure, hence ASSERT_FALSE for success. 81 * 100
    // = 8100 leaves 92 bytes free, too few for the next record.
    for (int i = 0; i < 81; ++i) ASSERT_FALSE(stream.put(record));
    EXPECT_EQ(on_disk(), 0u) << "8100 bytes fit the 8192-byte block";
    ASSERT_FALSE(stream.put(record));
    EXPECT_EQ(on_disk(), 8100u) << "the held bytes go out when the next piece does not fit";
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(on_disk(), 8200u);

    // The flush left the buffer empty, so these 5000 bytes go straight out: 8200 + 5000 = 13200.
    // The second time, 100 bytes are already held and 100 + 5000 = 5100 fits the block, so nothing
    // is written and position() runs ahead of the file: 13200 + 5100 = 18300.
    const std::string large(5000, 'L');
    ASSERT_FALSE(stream.put(large));
    EXPECT_EQ(on_disk(), 13200u) << "a large piece meeting an empty buffer is written directly";
    ASSERT_FALSE(stream.put(record));
    ASSERT_FALSE(stream.put(large));
    EXPECT_EQ(on_disk(), 13200u) << "a large piece that fits behind held bytes is held";
    EXPECT_EQ(stream.position(), 18300u);
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(on_disk(), 18300u);
    (void)platform::close_file(opened.handle);
}

// Records written in place into the block must reach the file exactly as put() would have
// sent them: the same bytes, written out at the same moments.
TEST(OutputStream, RecordsPlacedInTheBlockGoOutAsPutWouldSendThem) {
    WorkDir dir;
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot be used
    // in a lambda that returns a handle.
    const auto open = [&](const std::string& name) {
        const platform::OpenResult opened =
            platform::open_file((dir / name).string(), platform::OpenMode::write_only, true);
        EXPECT_TRUE(opened.handle.valid());
        return opened.handle;
    };
    const platform::Handle put_file = open("put");
    const platform::Handle placed_file = open("placed");
    OutputStream put_stream;
    OutputStream placed_stream;
    put_stream.attach(put_file);
    placed_stream.attach(placed_file);

    // Requests of one to three records of different lengths, over several blocks.
    std::string text;
    // Request 5, for example, has three records of 5, 6 and 7 letters, or 7 + 8 + 9 = 24 bytes
    // with the line ends. The largest request stays under 300 bytes, and all 500 together come to
    // nearly 50,000 bytes, about six blocks.
    for (int request = 0; request < 500; ++request) {
        std::vector<std::string> records;
        std::size_t bytes = 0;
        for (int r = 0; r <= request % 3; ++r) {
            records.push_back(std::string(static_cast<std::size_t>(request % 97 + r), static_cast<char>('a' + r)) + "\r\n");
            bytes += records.back().size();
        }
        for (const std::string& record : records) ASSERT_FALSE(put_stream.put(record));
        // Room is asked for the whole request at once: either all its records fit behind the held
        // bytes, or none is placed.
        char* place = placed_stream.place_for(bytes);
        if (place == nullptr) {  // behind the held bytes there is no room: put() takes them
            for (const std::string& record : records) ASSERT_FALSE(placed_stream.put(record));
        } else {
            for (const std::string& record : records) {
                std::memcpy(place, record.data(), record.size());
                place += record.size();
                // Reported once per record, as put() is called once per record; the local pointer
                // moves on separately because place_for() is called only once per request.
                placed_stream.placed(record.size());
            }
        }
        ASSERT_EQ(placed_stream.position(), put_stream.position());
        // Compared before any flush and after every request, so a block that goes out too early or
        // too late fails here even if the final contents would agree.
        ASSERT_EQ(ploskvin::testing::read_file(dir / "placed"), ploskvin::testing::read_file(dir / "put"))
            << "request " << request;
    }
    EXPECT_FALSE(put_stream.flush());
    EXPECT_FALSE(placed_stream.flush());
    EXPECT_EQ(ploskvin::testing::read_file(dir / "placed"), ploskvin::testing::read_file(dir / "put"));
    EXPECT_EQ(placed_stream.whole_records_end(), put_stream.whole_records_end());
    (void)platform::close_file(put_file);
    (void)platform::close_file(placed_file);
}

// A null place means put() would have to write to the system for that size. Asking alone holds
// nothing: the first request here is never filled, and the two puts after it still leave 8192 -
// 8000 = 192 bytes free.
TEST(OutputStream, NoPlaceWherePutWouldWriteOut) {
    WorkDir dir;
    const platform::OpenResult opened = platform::open_file((dir / "out").string(), platform::OpenMode::write_only, true);
    ASSERT_TRUE(opened.handle.valid());
    OutputStream stream;
    stream.attach(opened.handle);
    EXPECT_NE(stream.place_for(OutputStream::direct_write_size), nullptr);
    EXPECT_EQ(stream.place_for(OutputStream::direct_write_size + 1), nullptr) << "written directly by put()";
    ASSERT_FALSE(stream.put(std::string(4000, 'x')));
    ASSERT_FALSE(stream.put(std::string(4000, 'y')));  // 8000 bytes held
    EXPECT_NE(stream.place_for(192), nullptr);
    EXPECT_EQ(stream.place_for(193), nullptr) << "put() would write out the block first";
    (void)platform::close_file(opened.handle);

    const ploskvin::testing::SystemPipe pipe = ploskvin::testing::make_pipe();
    OutputStream unbuffered;
    unbuffered.attach(pipe.write_end);
    EXPECT_EQ(unbuffered.place_for(10), nullptr) << "every record goes to the system at once";
    (void)platform::close_file(pipe.read_end);
    (void)platform::close_file(pipe.write_end);
}

TEST(OutputStream, PipeGetsEveryPieceAtOnce) {
    const ploskvin::testing::SystemPipe pipe = ploskvin::testing::make_pipe();
    OutputStream stream;
    stream.attach(pipe.write_end);
    EXPECT_FALSE(stream.buffered());
    ASSERT_FALSE(stream.put("  Interpoliram\r\n"));
    char buffer[64];
    // No flush comes before this read, so the 16 bytes (2 spaces, 12 letters, CR and LF) must have
    // reached the pipe within put() itself.
    EXPECT_EQ(platform::read_some(pipe.read_end, buffer, sizeof buffer).count, 16u);
    (void)platform::close_file(pipe.read_end);
    // Must come before the next put(): with the read end closed, a POSIX write raises SIGPIPE,
    // which by default ends the process before any error could be returned.
    platform::ignore_broken_pipe_and_file_size_signals();
    const platform::Error refused = stream.put("lost\r\n");
    EXPECT_TRUE(refused) << "a refused write is reported";
    EXPECT_EQ(platform::error_text(refused), "Broken pipe") << "the same English text on every system";
    (void)platform::close_file(pipe.write_end);
}

}  // namespace
