#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Window messages from other programs of the same user arrive through a local socket that only
// this user can reach: one connection carries one message, the line "MSG WPARAM\n" in decimal,
// answered with "ok\n" once the receiver has taken what the message refers to (or "bad\n"), so
// the sender may reuse whatever it wrote for the message as soon as it reads "ok".

// $XDG_RUNTIME_DIR/telvane/messages, or /tmp/telvane-UID/messages without a runtime folder.
QString defaultMessageSocketPath();

class TMessageServer : public QObject
{
    Q_OBJECT
public:
    explicit TMessageServer(QObject* parent = nullptr);
    ~TMessageServer() override;

    // Listens on `path`, creating its folder private to the user. Fails (with `error` set) when
    // the folder is not private or another instance already listens there; a socket left behind
    // by an instance that is gone is replaced. The first instance holds a lock beside the socket
    // for as long as this server lives, so two instances started together cannot both listen.
    bool Listen(const QString& path, QString* error = nullptr);
    bool IsListening() const;
    // The last Listen failed because another instance holds the socket.
    bool AnotherInstanceListens() const { return FAnotherInstance; }

signals:
    // Emitted before the sender is answered: take what the message refers to now (a job text
    // from a file), quickly and without opening a window.
    void MessageTaken(quint32 msg, quint32 wParam);
    // Emitted from the event loop, after the sender has been answered: act on it (dialogs too).
    void MessageReceived(quint32 msg, quint32 wParam);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QLocalServer* FServer;
    int FLockFd = -1;
    bool FAnotherInstance = false;
};

enum class TPostResult { Delivered, NoInstance, Refused };

// Delivers one message to the instance listening on `path`; `error` tells why it was not.
TPostResult postMessageToInstance(const QString& path, quint32 msg, quint32 wParam, QString* error = nullptr);

// A number as given on a command line: decimal, or hexadecimal after "0x".
bool parseMessageNumber(const QString& text, quint32* value);
