/*
 * Forwards TCP bytes between clients and a target port on the local host, and breaks those
 * connections on request. The outer class hands its commands to a Worker living in another thread
 * and blocks until each is done. The Worker accepts a client, opens a matching socket to the
 * target and keeps both as a Pair in m_pairs; socket signals then drive the copying. A Pair ends
 * through closeAfter(), which drains the closed side first, or through cut(), which forwards
 * nothing more.
 */
#include "support/tcpproxy.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

// Lives in the proxy's thread; everything it holds is touched there only.
class TcpProxy::Worker : public QObject
{
public:
    explicit Worker(quint16 target) : m_target(target) {}

    struct Pair
    {
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
        QByteArray toServer; // what the client sent before the server's side stood
    };

    quint16 listen()
    {
        m_listener = new QTcpServer(this);
        QObject::connect(m_listener, &QTcpServer::newConnection, this, [this] { acceptAll(); });
        // Port 0 lets the system pick a free port, so proxies running at once do not collide.
        if (!m_listener->listen(QHostAddress::LocalHost, 0))
            qFatal("the test proxy cannot listen: %s", qPrintable(m_listener->errorString()));
        m_port = m_listener->serverPort();
        return m_port;
    }

    void setRefusing(bool refusing)
    {
        if (refusing) {
            m_listener->close();
            return;
        }
        // Listens on the port first given out, so addresses handed to clients stay valid. Turning
        // refusal off twice does nothing the second time.
        if (!m_listener->isListening() && !m_listener->listen(QHostAddress::LocalHost, m_port))
            qFatal("the test proxy cannot listen on port %d again: %s", m_port, qPrintable(m_listener->errorString()));
    }

    void dropAll()
    {
        // cut() takes the pair out of m_pairs through forget(), so the loop ends.
        while (!m_pairs.isEmpty())
            cut(m_pairs.constFirst());
    }

    void dropNextReply() { m_dropNextReply = true; }

    void stop()
    {
        // The pairs go first, while both their sockets still exist. Deleting the children then
        // also takes sockets that closeAfter() left to finish sending.
        dropAll();
        m_listener = nullptr;
        // The sockets go in their own thread; the worker itself is handed
        // back to the main thread, which deletes it once this one ends.
        qDeleteAll(findChildren<QObject *>(Qt::FindDirectChildrenOnly));
        moveToThread(QCoreApplication::instance()->thread());
    }

    // Raised in the proxy's thread and read from the caller's without a blocking call, hence
    // atomic.
    std::atomic<int> accepted{0};

private:
    void acceptAll()
    {
        // One newConnection signal may stand for several waiting clients.
        while (QTcpSocket *client = m_listener->nextPendingConnection()) {
            ++accepted;
            auto *pair = new Pair;
            pair->client = client;
            pair->server = new QTcpSocket(this);
            m_pairs.append(pair);
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, pair] { fromClient(pair); });
            QObject::connect(pair->server, &QTcpSocket::readyRead, this, [this, pair] { fromServer(pair); });
            QObject::connect(pair->server, &QTcpSocket::connected, this, [pair] {
                pair->server->write(pair->toServer);
                pair->toServer.clear();
            });
            // One side ends: what it sent still reaches the other, which then ends too.
            QObject::connect(client, &QTcpSocket::disconnected, this, [this, pair] { closeAfter(pair, pair->server); });
            QObject::connect(pair->server, &QTcpSocket::disconnected, this,
                             [this, pair] { closeAfter(pair, pair->client); });
            // A refused connection to the target, for instance, ends the client too. A remote
            // close is left to the disconnected signal, so that closeAfter() can drain the socket.
            QObject::connect(pair->server, &QTcpSocket::errorOccurred, this, [this, pair](QAbstractSocket::SocketError e) {
                if (e != QAbstractSocket::RemoteHostClosedError)
                    cut(pair);
            });
            pair->server->connectToHost(QHostAddress::LocalHost, m_target);
            // Bytes that came in before readyRead was connected would otherwise wait for a later
            // signal.
            fromClient(pair);
        }
    }

    void fromClient(Pair *pair)
    {
        const QByteArray bytes = pair->client->readAll();
        if (pair->server->state() == QAbstractSocket::ConnectedState)
            pair->server->write(bytes);
        else
            pair->toServer += bytes;
    }

    void fromServer(Pair *pair)
    {
        const QByteArray bytes = pair->server->readAll();
        // An empty read does not use up the flag. After cut() the pair is deleted, which
        // closeAfter() has to check for.
        if (m_dropNextReply && !bytes.isEmpty()) {
            m_dropNextReply = false;
            cut(pair);
            return;
        }
        pair->client->write(bytes);
    }

    void closeAfter(Pair *pair, QTcpSocket *other)
    {
        if (other == pair->client)
            fromServer(pair);
        else
            fromClient(pair);
        // fromServer() may just have cut the pair. Only the pointer's value is compared, so a
        // deleted pair is not read.
        if (!m_pairs.contains(pair))
            return;
        forget(pair);
        QTcpSocket *closed = other == pair->client ? pair->server : pair->client;
        closed->deleteLater();
        // Gone once what it still has to send is sent.
        QObject::connect(other, &QAbstractSocket::disconnected, other, &QObject::deleteLater);
        other->disconnectFromHost();
        // A socket already closed emits no further disconnected signal to trigger its deletion.
        if (other->state() == QAbstractSocket::UnconnectedState)
            other->deleteLater();
        delete pair;
    }

    // Both sides closed at once, nothing more forwarded.
    void cut(Pair *pair)
    {
        // Has to precede abort(), whose disconnected signal would otherwise enter closeAfter()
        // with this same pair.
        forget(pair);
        pair->client->abort();
        pair->server->abort();
        pair->client->deleteLater();
        pair->server->deleteLater();
        delete pair;
    }

    void forget(Pair *pair)
    {
        m_pairs.removeOne(pair);
        // The handlers hold the pair as a bare pointer. All have the worker as receiver, so one
        // call per socket removes them before the pair is deleted.
        QObject::disconnect(pair->client, nullptr, this, nullptr);
        QObject::disconnect(pair->server, nullptr, this, nullptr);
    }

    quint16 m_target;
    quint16 m_port = 0;
    QTcpServer *m_listener = nullptr;
    QList<Pair *> m_pairs;
    bool m_dropNextReply = false;
};

namespace {

// Runs job in the worker's thread and waits for it.
template <typename Job>
void inProxyThread(QObject *worker, Job job)
{
    // Calling this from the worker's own thread would deadlock.
    QMetaObject::invokeMethod(worker, job, Qt::BlockingQueuedConnection);
}

} // namespace

TcpProxy::TcpProxy(quint16 targetPort) : m_thread(std::make_unique<QThread>()), m_worker(std::make_unique<Worker>(targetPort))
{
    m_thread->setObjectName(QStringLiteral("tcpproxy"));
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    // The blocking call returns after m_port is written, so port() is valid once the constructor
    // ends.
    inProxyThread(m_worker.get(), [this] { m_port = m_worker->listen(); });
}

TcpProxy::~TcpProxy()
{
    // Needs the thread's event loop, so it comes before quit(). The members are then destroyed in
    // reverse order, the worker before its thread.
    inProxyThread(m_worker.get(), [this] { m_worker->stop(); });
    m_thread->quit();
    m_thread->wait();
}

void TcpProxy::dropAll()
{
    inProxyThread(m_worker.get(), [this] { m_worker->dropAll(); });
}

void TcpProxy::setRefusing(bool refusing)
{
    inProxyThread(m_worker.get(), [this, refusing] { m_worker->setRefusing(refusing); });
}

void TcpProxy::dropNextReply()
{
    inProxyThread(m_worker.get(), [this] { m_worker->dropNextReply(); });
}

int TcpProxy::connectionsAccepted() const
{
    return m_worker->accepted.load();
}
