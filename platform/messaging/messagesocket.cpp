/*
 * Carries one-line numeric messages between instances run by the same user over a QLocalSocket.
 * Listen makes a private folder, takes an exclusive flock on a .lock file beside the socket, and
 * probes for a live server; only then does it replace the socket and listen. Each accepted
 * connection has its peer credentials checked and gets an idle timer. onReadyRead then parses "MSG
 * WPARAM\n", emits MessageTaken before replying, and queues MessageReceived afterwards.
 * postMessageToInstance is the sending side, and parseMessageNumber reads numbers typed on a
 * command line.
 */
#include "platform/messaging/messagesocket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "4294967295 4294967295\n" is 22 bytes; anything longer is not ours.
constexpr qsizetype kMaxLine = 32;
// Each accepted connection is aborted this many milliseconds after it arrives, so a client that
// never finishes its line cannot hold a socket open.
constexpr int kIdleLimitMs = 5000;

// Accepts only 1 to 10 ASCII digits, with no sign or spaces. The value is built in 64 bits, so
// 4294967296 is caught as out of range rather than wrapping.
bool parseDecimal(const QByteArray& text, quint32* value)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    quint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<quint64>(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return false;
    *value = static_cast<quint32>(v);
    return true;
}

// The peer must be this user: the socket's file mode already says so, this makes sure.
bool peerIsThisUser(QLocalSocket* socket)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the uid of the connecting process; if the query fails, the peer is treated
    // as another user.
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

bool makePrivateFolder(const QString& folder, QString* error)
{
    const QByteArray name = QFile::encodeName(folder);
    // EEXIST is tolerated so that an existing folder goes on to the checks below. There lstat,
    // which does not follow a symbolic link, must show a real folder owned by this user with no
    // group or other permission bits.
    if (mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    struct stat st {
    };
    if (lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a folder private to this user").arg(folder);
        return false;
    }
    return true;
}

} // namespace

QString defaultMessageSocketPath()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is set and exists. The fallback puts the uid in the
    // folder name, so each user gets a separate path.
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return QStringLiteral("/tmp/telvane-%1/messages").arg(getuid());
    return base + QStringLiteral("/telvane/messages");
}

bool parseMessageNumber(const QString& text, quint32* value)
{
    // Decimal allows up to 10 digits, and hex up to 8 after "0x" in either case. "0xff" gives 255,
    // while "0x", "-1" and "12a" are rejected.
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? text.mid(2) : text;
    if (digits.isEmpty() || digits.size() > (hex ? 8 : 10))
        return false;
    quint64 v = 0;
    for (QChar c : digits) {
        const int d = hex ? QString(c).toInt(nullptr, 16) : c.digitValue();
        const bool isDigit = hex ? c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c)
                                 : c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!isDigit)
            return false;
        v = v * (hex ? 16 : 10) + static_cast<quint64>(d);
    }
    if (v > 0xFFFFFFFFull)
        return false;
    *value = static_cast<quint32>(v);
    return true;
}

TMessageServer::TMessageServer(QObject* parent) : QObject(parent), FServer(new QLocalServer(this))
{
    // Makes the socket file reachable only by its owner, before any listen call.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TMessageServer::onNewConnection);
}

TMessageServer::~TMessageServer()
{
    if (FLockFd >= 0)
        ::close(FLockFd);
}

bool TMessageServer::IsListening() const
{
    return FServer->isListening();
}

bool TMessageServer::Listen(const QString& path, QString* error)
{
    // Reset at the start, so AnotherInstanceListens describes only this call.
    FAnotherInstance = false;
    if (!makePrivateFolder(QFileInfo(path).absolutePath(), error))
        return false;
    const auto anotherInstance = [&] {
        FAnotherInstance = true;
        if (error)
            *error = QStringLiteral("another instance already receives messages on %1").arg(path);
        return false;
    };
    // Taken before the socket is touched: probing and replacing a socket is not atomic, a lock is.
    if (FLockFd < 0) {
        const QByteArray lockName = QFile::encodeName(path + QStringLiteral(".lock"));
        // O_NOFOLLOW makes the open fail when the lock name is a symbolic link.
        const int fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (error)
                *error = QStringLiteral("cannot create %1").arg(path + QStringLiteral(".lock"));
            return false;
        }
        // LOCK_NB makes a lock held by someone else fail at once instead of waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return anotherInstance();
        }
        // Kept open until destruction, because closing the descriptor would release the lock; a
        // repeated Listen reuses it.
        FLockFd = fd;
    }
    // An instance that holds no lock (an older one) would still be replaced: ask whether it answers.
    QLocalSocket probe;
    probe.connectToServer(path);
    // A connection within one second means a live server is answering. abort drops the probe
    // without sending anything.
    if (probe.waitForConnected(1000)) {
        probe.abort();
        return anotherInstance();
    }
    QLocalServer::removeServer(path); // left behind by an instance that is gone
    if (FServer->listen(path))
        return true;
    if (error)
        *error = FServer->errorString();
    return false;
}

void TMessageServer::onNewConnection()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        // Parented to the socket, so the timer goes away with it.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start(kIdleLimitMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void TMessageServer::onReadyRead(QLocalSocket* socket)
{
    // Once a reply has been written, any further data on this connection is ignored.
    if (socket->property("answered").toBool())
        return;
    if (!socket->canReadLine()) {
        // With no newline yet, up to kMaxLine bytes are waited for; anything more gets "bad" at
        // once.
        if (socket->bytesAvailable() <= kMaxLine)
            return; // wait for the rest of the line
        socket->setProperty("answered", true);
        socket->write("bad\n");
        socket->disconnectFromServer();
        return;
    }
    // A line longer than the read limit comes back without its newline and so fails the endsWith
    // check below.
    const QByteArray line = socket->readLine(kMaxLine + 1);
    // chopped(1) drops the newline, so "7 3\n" gives "7" and "3". A doubled or trailing space
    // makes an empty or third field, which is rejected.
    const QList<QByteArray> fields = line.chopped(1).split(' ');
    quint32 msg = 0;
    quint32 wParam = 0;
    const bool good =
        line.endsWith('\n') && fields.size() == 2 && parseDecimal(fields[0], &msg) && parseDecimal(fields[1], &wParam);
    socket->setProperty("answered", true);
    // Emitted before "ok" is written, so the sender reuses its data only after the receiver has
    // taken it.
    if (good)
        emit MessageTaken(msg, wParam);
    socket->write(good ? "ok\n" : "bad\n");
    socket->disconnectFromServer();
    if (good) {
        // The handler may open a modal dialog: run it from the event loop, not from inside the
        // socket's notification.
        QMetaObject::invokeMethod(
            this, [this, msg, wParam] { emit MessageReceived(msg, wParam); }, Qt::QueuedConnection);
    }
}

// Anything other than exactly "ok\n" counts as Refused, including silence and a closed connection.
TPostResult postMessageToInstance(const QString& path, quint32 msg, quint32 wParam, QString* error)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(3000)) {
        if (error)
            *error = QStringLiteral("no running instance receives messages on %1").arg(path);
        return TPostResult::NoInstance;
    }
    socket.write(QByteArray::number(msg) + ' ' + QByteArray::number(wParam) + '\n');
    socket.waitForBytesWritten(3000);
    // Keeps waiting until a whole line has arrived, or until a 5-second wait passes with no new
    // data.
    while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
    }
    const QByteArray reply = socket.readLine(16);
    if (reply == "ok\n")
        return TPostResult::Delivered;
    if (error)
        *error = QStringLiteral("the running instance did not accept the message");
    return TPostResult::Refused;
}
