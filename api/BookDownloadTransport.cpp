/*
 * Runs downloads on replaceable network managers, each wrapped in a counted generation, and
 * collects every reply's body in chunks. bookTransportStart registers a State per reply and wires
 * its signals; bookTransportRead gathers the bytes, and bookTransportRetire hands the body over
 * when the reply finishes. A retired generation takes no new downloads, and its manager is deleted
 * once the last reply started on it is destroyed. Because abort() can emit finished before it
 * returns, marks are set on a reply and shared state is updated before each abort.
 */
#include "api/BookDownloadTransport.h"

#include "updates/UpdateProtocol.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariant>

#include <algorithm>

// Returns a manager whose parent is the owner, whatever the factory did: with no factory, or a
// null result, a plain one is made, and a manager with another parent is moved under the owner.
// The owner's destruction therefore deletes it.
QNetworkAccessManager* makeNetworkManager(const NetworkManagerFactory& factory, QObject* owner)
{
    QNetworkAccessManager* manager = factory ? factory(owner) : nullptr;
    if (!manager)
        manager = new QNetworkAccessManager(owner);
    else if (manager->parent() != owner)
        manager->setParent(owner);
    return manager;
}

BookDownloadTransport::BookDownloadTransport(NetworkManagerFactory factory, int recoveryDelayMs, int stallTimeoutMs,
                                             QObject* parent)
    : QObject(parent)
    , m_factory(std::move(factory))
    , m_recoveryDelayMs(std::max(1, recoveryDelayMs))
    , m_stallTimeoutMs(std::max(1, stallTimeoutMs))
    , m_maxReplyBytes(UpdateProtocol::kMaxBookReplySize)
{
}

BookDownloadTransport::~BookDownloadTransport()
{
    // Cancelling while the members still exist lets open replies finish marked as cancelled,
    // before the managers parented to this object go.
    bookTransportCancelAll();
}

int BookDownloadTransport::currentGenerationNumber() const
{
    return m_current ? m_current->number : 0;
}

QNetworkAccessManager* BookDownloadTransport::currentManager() const
{
    return m_current ? m_current->manager.data() : nullptr;
}

QNetworkReply* BookDownloadTransport::bookTransportStart(const QNetworkRequest& request)
{
    // A new generation is needed at first use, after a retirement or cancellation, and when the
    // manager was deleted from elsewhere. Numbers start at 1, leaving 0 free to mean none.
    if (!m_current || !m_current->manager) {
        m_current = std::make_shared<Generation>();
        m_current->manager = makeNetworkManager(m_factory, this);
        m_current->number = ++m_generationCounter;
    }
    QNetworkReply* reply = m_current->manager->get(request);
    // Qt keeps no more than this unread: the body is taken in chunks below.
    reply->setReadBufferSize(kReadChunkBytes);
    // Counts replies until they are destroyed, not until they finish: a reply is a child of its
    // manager, so deleting the manager sooner would take it from a consumer still reading it.
    ++m_current->live;

    auto state = std::make_shared<State>();
    state->reply = reply;
    state->generation = m_current;
    m_requests.insert(reply, state);

    // The stall timer goes with the reply; every arriving byte restarts it.
    auto* stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->setInterval(m_stallTimeoutMs);
    const QPointer<QNetworkReply> guarded(reply);
    connect(stall, &QTimer::timeout, this, [guarded] {
        if (guarded && !guarded->isFinished()) {
            guarded->setProperty(UpdateProtocol::kReplyConnectionRecovery, true);
            guarded->abort();
        }
    });
    // Connected before the reading slot below, since slots run in connection order and reading
    // empties what bytesAvailable reports here.
    connect(reply, &QNetworkReply::readyRead, stall, [stall, guarded] {
        if (guarded && guarded->bytesAvailable() > 0)
            stall->start();
    });
    connect(reply, &QNetworkReply::finished, stall, &QTimer::stop);
    stall->start();

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, state] {
        bookTransportRespondedCheck(*state);
        QNetworkReply* current = state->reply;
        if (!current)
            return;
        // A body announced larger than the cap is not waited for.
        const qint64 length = current->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > m_maxReplyBytes)
            bookTransportRefuse(*state);
        else if (length > 0 && state->body.isEmpty())
            state->body.reserve(int(length));
    });
    // After the stall timer's and the answer's looks at what is available.
    connect(reply, &QNetworkReply::readyRead, this, [this, state] {
        bookTransportRespondedCheck(*state);
        bookTransportRead(*state);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [state](qint64 received, qint64) {
        if (received > 0)
            state->responded = true;
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { bookTransportRetire(reply); });
    // Captured by the destroyed handler so that the generation outlives m_current moving on. The
    // reply pointer serves there only as a hash key, because the object is already being torn
    // down.
    const std::shared_ptr<Generation> generation = m_current;
    connect(reply, &QObject::destroyed, this,
            [this, reply, generation] { bookTransportReplyDestroyed(reply, generation); });
    return reply;
}

void BookDownloadTransport::bookTransportRespondedCheck(State& state)
{
    QNetworkReply* reply = state.reply;
    if (!reply || state.responded)
        return;
    // Once set, the flag stays set. It has to be remembered, as the bytes that proved an answer
    // are soon read away.
    state.responded = reply->bytesAvailable() > 0 ||
                      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 1 ||
                      !reply->rawHeaderPairs().isEmpty();
}

bool BookDownloadTransport::bookTransportRead(State& state)
{
    QNetworkReply* reply = state.reply;
    if (!reply || reply->property(UpdateProtocol::kReplyTooLarge).toBool())
        return false;
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return true;
    // The check comes before the read, so the body never grows past the cap. With a cap of 100 and
    // 90 bytes held, 10 more are taken but 11 cause a refusal.
    if (state.body.size() + available > m_maxReplyBytes) {
        bookTransportRefuse(state);
        return false;
    }
    state.body.append(reply->read(available));
    return true;
}

void BookDownloadTransport::bookTransportRefuse(State& state)
{
    QNetworkReply* reply = state.reply;
    if (!reply || reply->isFinished())
        return;
    qWarning("Book transport: the reply of request=%d is larger than %lld bytes; aborted",
             reply->property("TAPI_id").toInt(), m_maxReplyBytes);
    state.body = QByteArray();
    // Set before abort(), because the finished signal leads to bookTransportRetire, whose read
    // must see the mark and hand over no partial body.
    reply->setProperty(UpdateProtocol::kReplyTooLarge, true);
    reply->abort();
}

void BookDownloadTransport::bookTransportRetire(QNetworkReply* reply)
{
    // Taking the entry out makes a second call for the same reply do nothing, while the local
    // pointer keeps the State alive to the end.
    const std::shared_ptr<State> state = m_requests.take(reply);
    if (!state)
        return; // cancelled before it finished
    // A last read picks up bytes that no readyRead had delivered yet.
    if (bookTransportRead(*state))
        reply->setProperty(kReplyBody, state->body);
    state->body = QByteArray();
    Generation& generation = *state->generation;
    // A broken shared connection: the request had to be sent again and no
    // answer came. Its siblings on that manager may hang the same way.
    if (reply->error() == QNetworkReply::ContentReSendError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0 && !generation.retired) {
        // Set once per generation, so several broken replies on one manager schedule a single
        // recovery.
        generation.retired = true;
        if (m_current == state->generation)
            m_current.reset();
        qInfo("Book transport generation=%d retired; checking silent peers in %d ms", generation.number,
              m_recoveryDelayMs);
        const std::shared_ptr<Generation> retired = state->generation;
        QTimer::singleShot(m_recoveryDelayMs, this, [this, retired] { bookTransportRecover(retired); });
        releaseIfDone(generation);
    }
}

void BookDownloadTransport::bookTransportRecover(const std::shared_ptr<Generation>& generation)
{
    // Works on a copy, since each abort can lead to bookTransportRetire and change m_requests. The
    // contains check skips replies that left the hash meanwhile.
    const QList<std::shared_ptr<State>> states = m_requests.values();
    for (const std::shared_ptr<State>& state : states) {
        QNetworkReply* reply = state->reply;
        if (state->generation != generation || !reply || !m_requests.contains(reply) || reply->isFinished())
            continue;
        bookTransportRespondedCheck(*state);
        if (state->responded)
            continue;
        qInfo("Book transport generation=%d recovering silent request=%d", generation->number,
              reply->property("TAPI_id").toInt());
        reply->setProperty(UpdateProtocol::kReplyConnectionRecovery, true);
        reply->abort();
    }
}

void BookDownloadTransport::bookTransportReplyDestroyed(QNetworkReply* reply,
                                                        const std::shared_ptr<Generation>& generation)
{
    m_requests.remove(reply);
    --generation->live;
    releaseIfDone(*generation);
}

void BookDownloadTransport::releaseIfDone(Generation& generation)
{
    // Both conditions can come true last, so this is called after retiring and after each reply's
    // destruction. Clearing the pointer prevents a second deleteLater.
    if (generation.retired && generation.live <= 0 && generation.manager) {
        generation.manager->deleteLater();
        generation.manager = nullptr;
    }
}

void BookDownloadTransport::bookTransportCancelAll()
{
    const QList<std::shared_ptr<State>> states = m_requests.values();
    // The hash and m_current are emptied before any abort, so bookTransportRetire finds nothing
    // for these replies, and a download started from a finished handler gets a fresh generation
    // outside this loop.
    m_requests.clear();
    const std::shared_ptr<Generation> former = std::move(m_current);
    m_current.reset();
    if (former)
        former->retired = true;
    for (const std::shared_ptr<State>& state : states) {
        state->generation->retired = true;
        if (QNetworkReply* reply = state->reply) {
            reply->setProperty(UpdateProtocol::kReplyCancelled, true);
            reply->abort();
        }
    }
    if (former)
        releaseIfDone(*former);
}
