#pragma once
// The usage-statistics ping: on a thread of its own, fetch the statistics
// server's UDP address from "/programs_statistic_server.txt" on the
// statistics host (ServerConfig), then send a fixed 10-byte datagram there at
// once and every interval after. A failed or malformed fetch is retried after
// growing waits. Nothing is shown or logged, nothing comes back that is used,
// and no account token is sent.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QThread;
class QTimer;
class QUdpSocket;

namespace ps {

// The waits, in milliseconds; tests shorten them.
struct Timings
{
    int firstRetryMs = 600000;  // after the first failed fetch; doubled after each further one
    int retryCapMs = 86400000;  // the longest wait between fetches
    int intervalMs = 1800000;   // between datagrams
};

// "PSMG", 1, 1, two reserved zero bytes, the program id little-endian.
QByteArray statusDatagram(quint16 programId);

// The address of the address file on the statistics host of the settings'
// server configuration.
QUrl addressFileUrl();

// Fetches the address file until it names a numeric address and a port.
class ServerIpGetter : public QObject
{
    Q_OBJECT
public:
    ServerIpGetter(const QUrl& addressFile, const Timings& timings, QObject* parent = nullptr);

    // The wait before the next fetch; 0 before the first failure.
    int retryInterval() const;

signals:
    void finished(const QHostAddress& host, quint16 port);
    // A fetch failed; the next one follows in `waitMs`.
    void retryScheduled(int waitMs);

public slots:
    // Issues the GET (a plain request, no extra headers).
    void start();
    void replyFinished();
    void restartAfterError();

private:
    QUrl m_addressFile;
    Timings m_timings;
    QNetworkAccessManager* m_network;
    QTimer* m_retryTimer = nullptr;
};

class ClientImpl : public QObject
{
    Q_OBJECT
public:
    ClientImpl(quint16 programId, const QUrl& addressFile, const Timings& timings, QObject* parent = nullptr);

    // The getter while the address is being fetched; null once it is known.
    ServerIpGetter* serverIpGetter() const { return m_getter; }
    // Created with the first datagram.
    QUdpSocket* socket() const { return m_socket; }

public slots:
    void start();
    void socketReadyRead();
    void serverIpGetterFinished(const QHostAddress& host, quint16 port);
    void sendStatus();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    quint16 m_programId;
    QUrl m_addressFile;
    Timings m_timings;
    int m_timerId = 0;
    ServerIpGetter* m_getter = nullptr;
    QUdpSocket* m_socket = nullptr;
    QHostAddress m_serverAddress;
    quint16 m_serverPort = 0;
};

} // namespace ps

// Starts the ping thread with a new client (moved to it, deleted when the
// thread finishes). The caller keeps the thread and ends it with psClientStop.
QThread* psClientStart(quint16 programId, const QUrl& addressFile = ps::addressFileUrl(),
                       const ps::Timings& timings = ps::Timings());
// Quits the thread, waits for it and deletes it; `thread` becomes null. A
// fetch in flight is abandoned, so this returns at once. Null does nothing.
void psClientStop(QThread*& thread);

// Main's hold on the ping: started on construction, stopped on every way out.
class StatisticsPing
{
public:
    explicit StatisticsPing(quint16 programId)
        : m_thread(psClientStart(programId))
    {
    }
    ~StatisticsPing() { psClientStop(m_thread); }
    StatisticsPing(const StatisticsPing&) = delete;
    StatisticsPing& operator=(const StatisticsPing&) = delete;

private:
    QThread* m_thread;
};
