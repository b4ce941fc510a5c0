#pragma once

#include <QtGlobal>

#include <memory>

class QThread;

// A TCP proxy between the program under test and the test cluster's server,
// on 127.0.0.1, in a thread of its own: the program waits inside libpq on the
// main thread while the proxy forwards. It does to the connections what a
// server restart, a terminated session or a lost reply does to them, and
// only to the connections through it, so suites sharing the cluster are
// left alone.
class TcpProxy
{
public:
    explicit TcpProxy(quint16 targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    quint16 port() const { return m_port; }

    // Cuts every connection now, both ways, as pg_terminate_backend or a
    // restart does. Returns once they are cut.
    void dropAll();
    // While on, new connections are refused, as by a server that is down:
    // nothing listens on the port. Connections made before stay.
    void setRefusing(bool refusing);
    // The client's bytes still reach the server; the next bytes the server
    // sends on any connection are thrown away and both sides of that
    // connection cut: a reply lost after the server did the work.
    void dropNextReply();
    // Connections the proxy has taken so far: one per login through it.
    int connectionsAccepted() const;

private:
    class Worker;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<Worker> m_worker;
    quint16 m_port = 0;
};
