/*
 * Sends a small status datagram over UDP at a regular interval, from a thread of its own. The
 * server's address has to be found first: ServerIpGetter downloads a text file holding host and
 * port, and tries again with growing delays until it gets a usable one. ClientImpl then opens its
 * socket, sends one status at once and repeats it on a timer. psClientStart() creates the thread
 * with the client in it, and psClientStop() ends both.
 */
#include "api/StatisticsClient.h"

#include "core/ServerConfig.h"
#include "core/Settings.h"

#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QUdpSocket>

#include <algorithm>

namespace ps {

QByteArray statusDatagram(quint16 programId)
{
    // The length is given because the literal holds zero bytes, at which the constructor would
    // otherwise stop. The id follows with its low byte first: 0x1234 is sent as 34 12, ten bytes
    // in all.
    QByteArray datagram("PSMG\x01\x01\x00\x00", 8);
    datagram.append(char(programId & 0xff));
    datagram.append(char(programId >> 8));
    return datagram;
}

QUrl addressFileUrl()
{
    QUrl url = ServerConfig::load(Settings::current()).statisticsOrigin();
    url.setPath(QStringLiteral("/programs_statistic_server.txt"));
    return url;
}

ServerIpGetter::ServerIpGetter(const QUrl& addressFile, const Timings& timings, QObject* parent)
    : QObject(parent)
    , m_addressFile(addressFile)
    , m_timings(timings)
    , m_network(new QNetworkAccessManager(this))
{
}

int ServerIpGetter::retryInterval() const
{
    // 0 means that no attempt has failed yet.
    return m_retryTimer ? m_retryTimer->interval() : 0;
}

void ServerIpGetter::start()
{
    QNetworkReply* reply = m_network->get(QNetworkRequest(m_addressFile));
    connect(reply, &QNetworkReply::finished, this, &ServerIpGetter::replyFinished);
}

void ServerIpGetter::replyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        restartAfterError();
        return;
    }
    const QStringList parts = QString::fromUtf8(reply->readAll()).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() < 2) {
        restartAfterError();
        return;
    }
    // QHostAddress takes numeric addresses and looks up no names, so a host name is null here and
    // leads to a retry. Splitting at colons leaves room for IPv4 only.
    const QHostAddress host(parts.at(0));
    // Text that is no number gives 0, which is refused below.
    const quint16 port = quint16(parts.at(1).toInt());
    if (host.isNull() || port == 0) {
        restartAfterError();
        return;
    }
    emit finished(host, port);
}

// The first failure waits firstRetryMs, each later one twice the last delay up to the cap: with
// 1000 and 5000 the delays are 1000, 2000, 4000, 5000 and then 5000 again.
void ServerIpGetter::restartAfterError()
{
    if (!m_retryTimer) {
        m_retryTimer = new QTimer(this);
        m_retryTimer->setSingleShot(true);
        m_retryTimer->setTimerType(Qt::PreciseTimer);
        m_retryTimer->setInterval(std::min(m_timings.firstRetryMs, m_timings.retryCapMs));
        connect(m_retryTimer, &QTimer::timeout, this, &ServerIpGetter::start);
    } else {
        // Doubling in 64 bits: the cap may be near the int range.
        m_retryTimer->setInterval(int(std::min<qint64>(qint64(m_retryTimer->interval()) * 2, m_timings.retryCapMs)));
    }
    m_retryTimer->start();
    emit retryScheduled(m_retryTimer->interval());
}

ClientImpl::ClientImpl(quint16 programId, const QUrl& addressFile, const Timings& timings, QObject* parent)
    : QObject(parent)
    , m_programId(programId)
    , m_addressFile(addressFile)
    , m_timings(timings)
{
}

void ClientImpl::start()
{
    if (m_getter)
        m_getter->deleteLater();
    m_getter = new ServerIpGetter(m_addressFile, m_timings, this);
    connect(m_getter, &ServerIpGetter::finished, this, &ClientImpl::serverIpGetterFinished);
    m_getter->start();
}

void ClientImpl::socketReadyRead()
{
    // Incoming datagrams are taken and dropped. They must be read all the same, as readyRead is
    // not emitted again while one is left waiting.
    while (m_socket->hasPendingDatagrams())
        m_socket->receiveDatagram(0);
}

void ClientImpl::serverIpGetterFinished(const QHostAddress& host, quint16 port)
{
    if (m_getter) {
        // The getter is the sender of the signal being handled, so it must not be deleted on the
        // spot.
        m_getter->deleteLater();
        m_getter = nullptr;
    }
    m_serverAddress = host;
    m_serverPort = port;
    // Timer and socket are made once and kept; a later address only changes where the datagrams
    // go.
    if (m_timerId == 0)
        m_timerId = startTimer(m_timings.intervalMs, Qt::CoarseTimer);
    if (!m_socket) {
        m_socket = new QUdpSocket(this);
        connect(m_socket, &QUdpSocket::readyRead, this, &ClientImpl::socketReadyRead);
    }
    sendStatus();
}

void ClientImpl::sendStatus()
{
    if (m_socket)
        m_socket->writeDatagram(statusDatagram(m_programId), m_serverAddress, m_serverPort);
}

void ClientImpl::timerEvent(QTimerEvent* event)
{
    if (m_timerId != 0 && event->timerId() == m_timerId)
        sendStatus();
    else
        QObject::timerEvent(event);
}

} // namespace ps

QThread* psClientStart(quint16 programId, const QUrl& addressFile, const ps::Timings& timings)
{
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("StatisticsThread"));
    // Made without a parent, since an object that has one cannot be moved to another thread.
    auto* client = new ps::ClientImpl(programId, addressFile, timings);
    // Running start() from the thread's own signal means that the network manager, socket and
    // timers are created in the thread that uses them.
    QObject::connect(thread, &QThread::started, client, &ps::ClientImpl::start);
    // Deferred deletions are still carried out after finished is emitted, so the client is
    // destroyed in its own thread.
    QObject::connect(thread, &QThread::finished, client, &QObject::deleteLater);
    client->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    return thread;
}

void psClientStop(QThread*& thread)
{
    if (!thread)
        return;
    thread->quit();
    // quit() only asks the event loop to end, and destroying a QThread that still runs aborts the
    // program. Call this from another thread, as a thread cannot wait for itself.
    thread->wait();
    delete thread;
    // Clears the caller's pointer, so a second call does nothing.
    thread = nullptr;
}
