// The printer on a pseudo-terminal, used from the slave side as a serial line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "printersim/pty_link.h"
#include "socket_support.h"

namespace printersim::test {
namespace {

TEST(PtyLink, SerialHostTalksToThePrinterThroughTheSlave) {
    PrinterModel m;
    PtyLink link(m);
    UniqueFd line(::open(link.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(line.valid()) << link.slavePath();

    // Bytes pass unchanged both ways: LF is not turned into CR LF, and 0x0D
    // in a reply is not turned into LF.
    m.setFlag(Flag::CoverOpen, true);
    ASSERT_EQ(::write(line.get(), "\x10\x04\x02", 3), 3);
    EXPECT_EQ(hex(readBytes(line.get(), 1)), "16");
    m.setFlag(Flag::CoverOpen, false);
    m.injectGarbage(bytes({0x0D, 0x0A}));
    EXPECT_EQ(hex(readBytes(line.get(), 2)), "0D 0A");

    const Bytes job = text("serial\r\n") + kEndCommand + kEndPoll;
    ASSERT_EQ(::write(line.get(), job.data(), job.size()), static_cast<ssize_t>(job.size()));
    EXPECT_EQ(hex(readBytes(line.get(), 16)), hex(endCommandAnswer(1) + endAnswer(1)));
    EXPECT_EQ(printedLines(m), std::vector<std::string>{"serial"});
}

TEST(PtyLink, LinkPointsAtTheSlaveWhileTheLinkLives) {
    char dir[] = "/tmp/printersim-pty-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string linkPath = std::string(dir) + "/com5";
    {
        PrinterModel m;
        PtyLink link(m, PtyConfig{linkPath});
        char target[PATH_MAX] = {};
        ASSERT_GT(::readlink(linkPath.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), link.slavePath());
    }
    struct stat st {};
    EXPECT_NE(::lstat(linkPath.c_str(), &st), 0) << "link left behind";

    // A regular file in the way is left alone.
    { UniqueFd f(::open(linkPath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)); }
    PrinterModel m;
    EXPECT_THROW(PtyLink(m, PtyConfig{linkPath}), std::invalid_argument);
    ::unlink(linkPath.c_str());
    ::rmdir(dir);
}

} // namespace
} // namespace printersim::test
