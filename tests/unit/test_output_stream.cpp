// The output side of a unit: block buffering for regular files, records at once otherwise.
#include <gtest/gtest.h>

#include <string>

#include "run_harness.hpp"
#include "textio/output_stream.hpp"
#include "platform/platform.hpp"
#include "system_pipe.hpp"

namespace {

using ploskvin::testing::WorkDir;
using ploskvin::textio::OutputStream;
namespace platform = ploskvin::platform;

TEST(OutputStream, RegularFileIsWrittenInBlocks) {
    WorkDir dir;
    const std::string path = (dir / "out").string();
    const platform::OpenResult opened = platform::open_file(path, platform::OpenMode::write_only, true);
    ASSERT_TRUE(opened.handle.valid());
    OutputStream stream;
    stream.attach(opened.handle);
    ASSERT_TRUE(stream.buffered());
    const auto on_disk = [&] { return ploskvin::testing::read_file(path).size(); };

    const std::string record(100, 'r');
    for (int i = 0; i < 81; ++i) ASSERT_FALSE(stream.put(record));
    EXPECT_EQ(on_disk(), 0u) << "8100 bytes fit the 8192-byte block";
    ASSERT_FALSE(stream.put(record));
    EXPECT_EQ(on_disk(), 8100u) << "the held bytes go out when the next piece does not fit";
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(on_disk(), 8200u);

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

TEST(OutputStream, PipeGetsEveryPieceAtOnce) {
    const ploskvin::testing::SystemPipe pipe = ploskvin::testing::make_pipe();
    OutputStream stream;
    stream.attach(pipe.write_end);
    EXPECT_FALSE(stream.buffered());
    ASSERT_FALSE(stream.put("  Interpoliram\r\n"));
    char buffer[64];
    EXPECT_EQ(platform::read_some(pipe.read_end, buffer, sizeof buffer).count, 16u);
    (void)platform::close_file(pipe.read_end);
    platform::ignore_broken_pipe_and_file_size_signals();
    const platform::Error refused = stream.put("lost\r\n");
    EXPECT_TRUE(refused) << "a refused write is reported";
    EXPECT_EQ(platform::error_text(refused), "Broken pipe") << "the same English text on every system";
    (void)platform::close_file(pipe.write_end);
}

}  // namespace
