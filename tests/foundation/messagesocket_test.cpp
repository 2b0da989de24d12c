/*
 * Tests local-socket messaging between instances, using a socket path inside a fresh temporary
 * folder for each test. postMessageToInstance blocks until the server answers. So the fixture runs
 * each client on a std::async thread while the test thread calls processEvents every 5 ms, which
 * lets the server on the test thread accept, answer and emit its signals. The tests cover delivery
 * of two messages and the folder's permissions, and that a message is taken before the sender gets
 * its answer. They also cover "bad\n" for malformed or overlong lines, NoInstance when nobody
 * listens, refusal of a second listener, takeover of a leftover socket file, and parsing of
 * message numbers.
 */
#include "platform/messaging/messagesocket.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

// Every test has its own folder, so tests running in parallel never share a socket.
struct MessageSocketTest : ::testing::Test {
    MessageSocketTest()
    {
        // argc and argv are static because QCoreApplication keeps references to them. The
        // application is created once per process, never deleted, and reused by later tests.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "messagesocket_test";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }
    QTemporaryDir dir;
    // The run folder does not exist beforehand; Listen has to create it.
    QString path() const { return dir.path() + "/run/messages"; }

    // The client blocks until answered, so it runs on another thread while this one serves.
    TPostResult post(quint32 msg, quint32 wParam)
    {
        // Capturing by reference is fine here because the function waits for the future before it
        // returns.
        auto result = std::async(std::launch::async, [&] { return postMessageToInstance(path(), msg, wParam); });
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return result.get();
    }

    // Sends raw bytes and gives the answer.
    QByteArray raw(const QByteArray& bytes)
    {
        auto result = std::async(std::launch::async, [&] {
            QLocalSocket socket;
            socket.connectToServer(path());
            if (!socket.waitForConnected(3000))
                return QByteArray("<no connection>");
            socket.write(bytes);
            socket.waitForBytesWritten(3000);
            // Waits until a whole line arrives, or until 5 s pass with no data. Whatever arrived
            // is then returned.
            while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
            }
            return socket.readAll();
        });
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return result.get();
    }
};

} // namespace

TEST_F(MessageSocketTest, DeliversOneMessageThroughTheEventLoop)
{
    TMessageServer server;
    QString error;
    ASSERT_TRUE(server.Listen(path(), &error)) << error.toStdString();
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    EXPECT_EQ(post(0x7E8C, 3), TPostResult::Delivered);
    EXPECT_EQ(post(0x7E8C, 300), TPostResult::Delivered);
    // Waits up to 500 times 10 ms for both signals.
    for (int i = 0; i < 500 && spy.count() < 2; ++i)
        spy.wait(10);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toUInt(), 0x7E8Cu);
    EXPECT_EQ(spy[0][1].toUInt(), 3u);
    EXPECT_EQ(spy[1][1].toUInt(), 300u);
    QFileInfo folder(dir.path() + "/run");
    // The run folder must give no read access to group or others, and no write access to others.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

// The sender may reuse what it wrote for a message (a job slot in a file) once it reads "ok", so
// the receiver takes it before answering.
TEST_F(MessageSocketTest, MessageIsTakenBeforeTheSenderIsAnswered)
{
    TMessageServer server;
    ASSERT_TRUE(server.Listen(path()));
    std::atomic<int> taken{0};
    // wParam is stored in an atomic because the client thread reads it.
    QObject::connect(&server, &TMessageServer::MessageTaken, [&](quint32, quint32 wParam) { taken = int(wParam); });
    auto result = std::async(std::launch::async, [&] {
        const TPostResult r = postMessageToInstance(path(), 0x7E8C, 5);
        // This is read right after postMessageToInstance returns, which is after "ok" came back.
        return std::make_pair(r, taken.load()); // what had been taken when "ok" arrived
    });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    const auto [delivered, takenWhenAnswered] = result.get();
    EXPECT_EQ(delivered, TPostResult::Delivered);
    EXPECT_EQ(takenWhenAnswered, 5);
}

TEST_F(MessageSocketTest, MalformedOrLongLinesAreRefusedAndIgnored)
{
    TMessageServer server;
    ASSERT_TRUE(server.Listen(path()));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    // Each case breaks one rule: a missing parameter, a non-number, a double blank, a negative
    // value, 2^32 (one past 32 bits), a third field, a 40-digit value, and 100 bytes with no line
    // end.
    const QByteArray cases[] = {"32396\n",
                                "32396 x\n",
                                "32396  3\n",
                                "-1 3\n",
                                "32396 4294967296\n",
                                "32396 3 4\n",
                                QByteArray(40, '1') + "\n",
                                QByteArray(100, '7')};
    for (const QByteArray& c : cases)
        EXPECT_EQ(raw(c), "bad\n") << c.toStdString();
    QCoreApplication::processEvents();
    // One processEvents pass lets any queued emissions show up before the count is checked.
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(MessageSocketTest, NoInstanceAndStaleSocket)
{
    // With no server listening, the post fails right away and no thread is needed.
    EXPECT_EQ(postMessageToInstance(path(), 0x7E8C, 1), TPostResult::NoInstance);
    {
        TMessageServer first;
        ASSERT_TRUE(first.Listen(path()));
        TMessageServer second;
        QString error;
        EXPECT_FALSE(second.Listen(path(), &error)); // the first one keeps receiving
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(second.AnotherInstanceListens());
        // Only the instance that failed to listen reports that another instance is listening.
        EXPECT_FALSE(first.AnotherInstanceListens());
    }
    // A socket file left behind (as after a crash) is taken over.
    QFile stale(path());
    // If the closed server left its socket file, that file is reused; otherwise an empty file is
    // created to stand in its place.
    if (!stale.exists()) {
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
    }
    TMessageServer next;
    EXPECT_TRUE(next.Listen(path()));
}

TEST(MessageNumber, ParsesDecimalAndHex)
{
    quint32 v = 0;
    EXPECT_TRUE(parseMessageNumber("0x7E8C", &v));
    EXPECT_EQ(v, 0x7E8Cu);
    EXPECT_TRUE(parseMessageNumber("32396", &v));
    EXPECT_EQ(v, 32396u);
    // Rejected inputs: empty text, "0x" with no digits, either sign, hex without the 0x prefix,
    // 2^32, and a trailing blank.
    for (const char* bad : {"", "0x", "-3", "+3", "7E8C", "4294967296", "3 "})
        EXPECT_FALSE(parseMessageNumber(bad, &v)) << bad;
}
