/*
 * Exercises the serial port lock file. Each test points the lock folder at a private temporary
 * directory through SerialTestDir, constructs a PortLock, and checks the file it leaves behind.
 * deadPid and writeLock plant lock files the way other processes would. That lets the tests cover
 * a live owner, a stale owner, and planted temporary names.
 */
#include "base/adexcept_codes.h"
#include "platform/platformerror.h"
#include "platform/serial/portlock.h"
#include "serialtestenv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process id that no longer runs: a child that has exited and been reaped.
pid_t deadPid()
{
    // Forks a child that exits at once; after waitpid reaps it, its pid names no running process
    // until the system hands that number out again.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void writeLock(const std::string& file, pid_t pid)
{
    // Writes the pid right-aligned in ten columns followed by a newline, eleven bytes in all; pid
    // 4321 gets six spaces before it.
    std::ofstream(file) << std::string(10 - std::to_string(pid).size(), ' ') << pid << "\n";
}

} // namespace

TEST(PortLock, NamesFollowTheDevicePathBelowDev)
{
    EXPECT_EQ(PortLock::LockName("/dev/ttyS0"), "LCK..ttyS0");
    // Below /dev the rest of the path is kept with its slashes turned into underscores; outside
    // /dev only the last path component is used, as for /tmp/vmodem0.
    EXPECT_EQ(PortLock::LockName("/dev/pts/3"), "LCK..pts_3");
    EXPECT_EQ(PortLock::LockName("/tmp/vmodem0"), "LCK..vmodem0");
}

TEST(PortLock, HoldsTheFileWithOurPidAndRemovesIt)
{
    SerialTestDir dir;
    std::string file;
    {
        // Construction takes the lock; leaving this scope must delete the file, which is checked
        // after the block.
        PortLock lock("/dev/ttyS7");
        file = lock.File().string();
        EXPECT_EQ(file, dir.Path("LCK..ttyS7"));
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.size(), 11u) << "ten-column pid and a newline";
        EXPECT_EQ(std::stoi(text), ::getpid());
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(PortLock, RefusesADeviceHeldByALiveProcess)
{
    SerialTestDir dir;
    // The parent process is alive while the test runs, so its pid marks a lock that must be
    // respected.
    writeLock(dir.Path("LCK..ttyS7"), ::getppid());
    try {
        PortLock lock("/dev/ttyS7");
        FAIL() << "locked twice";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.Code(), ecAlreadyOpen);
        EXPECT_NE(std::string(e.what()).find("process " + std::to_string(::getppid()) + " ("), std::string::npos)
            << e.what() << ": names the process and its program";
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path("LCK..ttyS7"))) << "someone else's lock stays";
}

TEST(PortLock, TakesOverTheStaleLockOfADeadProcess)
{
    SerialTestDir dir;
    // No running process has this pid, so the constructor replaces the file and writes our own pid
    // into it.
    writeLock(dir.Path("LCK..ttyS7"), deadPid());
    PortLock lock("/dev/ttyS7");
    std::ifstream in(dir.Path("LCK..ttyS7"));
    int pid = 0;
    in >> pid;
    EXPECT_EQ(pid, ::getpid());
}

// The lock folder is world-writable: whatever someone planted under our private name is
// neither written through nor waited on, and the lock is still taken.
TEST(PortLock, APlantedTemporaryNameIsNeverWrittenThrough)
{
    const std::string temp = "LTMP." + std::to_string(::getpid());
    for (const char* kind : {"symlink", "fifo"}) {
        SCOPED_TRACE(kind);
        SerialTestDir dir;
        const std::string victim = dir.Path("victim");
        std::ofstream(victim) << "keep me";
        if (std::string(kind) == "symlink")
            std::filesystem::create_symlink(victim, dir.Path(temp));
        else
            ASSERT_EQ(::mkfifo(dir.Path(temp).c_str(), 0600), 0);
        {
            PortLock lock("/dev/ttyS7");
            EXPECT_EQ(lock.File().string(), dir.Path("LCK..ttyS7"));
            EXPECT_FALSE(std::filesystem::is_symlink(lock.File()));
        }
        std::ifstream in(victim);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep me");
        // symlink_status looks at the planted entry itself rather than where it points, so this
        // checks that the name was removed, not its target.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.Path(temp))));
    }
}
