/*
 * Answers HTTP requests from inside the test process and keeps a list of the paths asked for. The
 * constructor starts listening and ties each new socket to answer(), which gathers bytes in
 * m_pending until the request head is complete, then records the path, replies and closes. All of
 * this runs from signals, so requests() grows only while the owning thread processes events.
 */
#pragma once
// A plain HTTP server on 127.0.0.1 for tests of what must never be fetched:
// it answers every GET with one page (or an image for paths ending in
// ".png") and records each request's path, in order.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <utility>

namespace tarnolix::test {

class LocalHttpServer : public QObject
{
public:
    explicit LocalHttpServer(QByteArray page = QByteArrayLiteral("<!doctype html><p>another site</p>"))
        : m_page(std::move(page))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Qt makes the socket a child of m_server; this moves it to the object whose
                // answer() serves it.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one; port(), origin() and url() are
        // meaningful only once this has succeeded.
        m_server.listen(QHostAddress::LocalHost);
    }

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QUrl url(const QString& path) const { return QUrl(origin() + path); }
    // Paths (with their queries) of the requests received, oldest first.
    QStringList requests() const { return m_requests; }

private:
    void answer(QTcpSocket* socket)
    {
        // TCP may split a request head over several readyRead signals, so each socket's bytes add
        // up here until the blank line arrives.
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        const int end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> line = pending.left(pending.indexOf("\r\n")).split(' ');
        // This ends the life of what pending refers to; line already holds its own copies.
        m_pending.remove(socket);
        const QString path = line.size() > 1 ? QString::fromLatin1(line.at(1)) : QString();
        m_requests << path;
        // The query is cut off for this test only: "/a.png?x=1" gets the image but is recorded
        // whole.
        const bool image = path.section(QLatin1Char('?'), 0, 0).endsWith(QLatin1String(".png"));
        const QByteArray body = image ? QByteArray::fromBase64(
                                            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==")
                                      : m_page;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + QByteArray(image ? "image/png" : "text/html; charset=utf-8")
                      + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends the bytes still waiting to be written before it closes the connection.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_page;
    QStringList m_requests;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace tarnolix::test
