#pragma once
// What the library update engine needs of the account API client: its
// requests, their results taken or dropped by id, a failed reply classified
// and a book reply handed over as it came (the engine's BookReply decides
// what it comes to). The application implements it
// over its API client (LibraryUpdateApi); the engine makes one per run on
// its worker thread and uses it there only.

#include "updates/UpdateProtocol.h"

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QString>

#include <optional>

class QNetworkReply;

// How a reply failed, as the connection-retry rule needs it.
struct LibraryUpdateReplyFailure
{
    int httpStatus = 0;
    int networkError = 0; // effective
    bool connectionFailure = false;
};

// A book download's reply as the transport left it.
struct LibraryUpdateBookReply
{
    // Aborted by the transport at its size cap.
    bool tooLarge = false;
    // The reply failed: `failure` says how, for the retry rule; the reply's
    // own error code and text are for the log.
    bool failed = false;
    LibraryUpdateReplyFailure failure;
    int errorCode = 0;
    QString errorText;
    // The server's Retry-After header, empty when it sent none.
    QByteArray retryAfter;
    QByteArray body;
};

struct LibraryUpdateBookOutcome
{
    // Accepted: the archive is with the books saver, which parses it on
    // its own threads (DatabaseBooksSaver::acceptBookArchive).
    enum Kind { Accepted, RateLimited, Failed };
    Kind kind = Accepted;
    // The reader's text: empty once accepted.
    QString text;
    // How long downloads pause, for RateLimited.
    int delayMs = 0;

    // A 429 counts toward the book's failures like any other failed attempt,
    // so a server that keeps refusing cannot hold a book forever.
    bool countsAsFailure() const { return kind != Accepted; }
};

class LibraryUpdateClient : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~LibraryUpdateClient() override;

    virtual void setToken(const QString& token) = 0;
    // Book replies larger than this are aborted.
    virtual void setMaxReplyBytes(qint64 bytes) = 0;

    // Sends a JSON request or a book download; `argument` is the
    // changed-ids time or the book id. Returns the request id.
    virtual int send(UpdateProtocol::Request request, qint64 argument = 0) = 0;
    // The glossaries checksum or archive; the caller owns the reply.
    virtual QNetworkReply* getGlossaries(UpdateProtocol::Request request) = 0;
    // The array of request `id`'s reply; the result is dropped once taken.
    // Throws Exception on a missing result, a failed reply or a non-array.
    virtual QJsonArray takePayloadArray(int id) = 0;
    virtual void removeResult(int id) = 0;
    // Whether request `id` has a result with a network reply behind it.
    virtual bool hasReply(int id) const = 0;
    // How request `id` failed; call only when hasReply(id).
    virtual LibraryUpdateReplyFailure classify(int id) const = 0;
    // The book reply of request `id`, none when it has no result; the
    // result is dropped.
    virtual std::optional<LibraryUpdateBookReply> takeBookReply(int id) = 0;
    virtual void cancelBookDownloads() = 0;
    // Requests sent in the recent window, by every client of the process.
    virtual int recentRequestCount() const = 0;
    // The checksum a reference list is compared by between runs.
    virtual QByteArray payloadHash(const QJsonArray& array) const = 0;

    // How a plain network reply failed.
    static LibraryUpdateReplyFailure classifyReply(const QNetworkReply& reply);

signals:
    void received(int id);
};
