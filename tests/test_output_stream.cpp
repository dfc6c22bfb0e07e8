// The output side of a unit: block buffering for regular files, records at once otherwise.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "run_harness.hpp"
#include "textio/output_stream.hpp"
#include "platform/platform.hpp"

namespace {

using ploskvin::testing::WorkDir;
using ploskvin::textio::OutputStream;

TEST(OutputStream, RegularFileIsWrittenInBlocks) {
    WorkDir dir;
    const std::string path = (dir / "out").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    OutputStream stream;
    stream.attach(fd);
    ASSERT_TRUE(stream.buffered());
    // Reading the file back by its path shows only what has reached the system, not what the
    // stream still holds.
    const auto on_disk = [&] { return ploskvin::testing::read_file(path).size(); };

    const std::string record(100, 'r');
    for (int i = 0; i < 81; ++i) ASSERT_EQ(stream.put(record), 0);
    EXPECT_EQ(on_disk(), 0u) << "8100 bytes fit the 8192-byte block";
    ASSERT_EQ(stream.put(record), 0);
    EXPECT_EQ(on_disk(), 8100u) << "the held bytes go out when the next piece does not fit";
    EXPECT_EQ(stream.flush(), 0);
    EXPECT_EQ(on_disk(), 8200u);

    const std::string large(5000, 'L');
    // 5000 bytes would fit the block, yet they go straight out because the flush left nothing
    // held: 8200 + 5000 = 13200.
    ASSERT_EQ(stream.put(large), 0);
    EXPECT_EQ(on_disk(), 13200u) << "a large piece meeting an empty buffer is written directly";
    ASSERT_EQ(stream.put(record), 0);
    ASSERT_EQ(stream.put(large), 0);
    EXPECT_EQ(on_disk(), 13200u) << "a large piece that fits behind held bytes is held";
    // The position counts held bytes too: 13200 on disk plus 100 and 5000 in the buffer.
    EXPECT_EQ(stream.position(), 18300u);
    EXPECT_EQ(stream.flush(), 0);
    EXPECT_EQ(on_disk(), 18300u);
    ::close(fd);
}

TEST(OutputStream, PipeGetsEveryPieceAtOnce) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    OutputStream stream;
    stream.attach(pipe_fds[1]);
    EXPECT_FALSE(stream.buffered());
    ASSERT_EQ(stream.put("  Interpoliram\r\n"), 0);
    char buffer[64];
    // The piece is 14 characters plus CR LF. The write end is still open, so if the stream had
    // held the piece back, this read would block instead of returning a short count.
    EXPECT_EQ(::read(pipe_fds[0], buffer, sizeof buffer), 16);
    ::close(pipe_fds[0]);
    // With the read end closed, a write raises SIGPIPE, which by default ends the process. It has
    // to be ignored before the put, so that the failure comes back as a return value.
    ploskvin::platform::ignore_broken_pipe_and_file_size_signals();
    EXPECT_NE(stream.put("lost\r\n"), 0) << "a refused write is reported";
    ::close(pipe_fds[1]);
}

}  // namespace
