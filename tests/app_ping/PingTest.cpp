// The usage-statistics ping: the datagram, its timing, the retries of a bad
// address file, the drained socket, no token, a thread of its own that stops
// at once even while the address fetch hangs.
#include "api/StatisticsClient.h"
#include "tests/support/StandinControl.h"
#include "tests/support/StandinServer.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace tarnolix::test;

namespace {

const QString kAddressPath = QStringLiteral("/programs_statistic_server.txt");

class PingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(appStandin(), nullptr);
        origin = appStandin()->httpOrigin();
        standinControl(origin, "DELETE", QStringLiteral("faults"));
        standinControl(origin, "DELETE", QStringLiteral("requests"));
        setBody(QJsonValue::Null);
    }
    void TearDown() override
    {
        standinControl(origin, "DELETE", QStringLiteral("faults"));
        setBody(QJsonValue::Null);
    }

    QUrl addressFile() const { return QUrl(origin + kAddressPath); }
    void setBody(const QJsonValue& body) const
    {
        standinControl(origin, "POST", QStringLiteral("statistics"), QJsonObject{{QStringLiteral("body"), body}});
    }
    void arm(const QString& plan) const
    {
        standinControl(origin, "POST", QStringLiteral("faults"), QJsonObject{{QStringLiteral("plan"), plan}});
    }
    QJsonArray stats() const { return standinControl(origin, "GET", QStringLiteral("stats")).toArray(); }
    // The logged requests for the address file.
    QJsonArray addressRequests() const
    {
        QJsonArray found;
        for (const QJsonValue& entry : standinRequests(origin))
            if (entry.toObject().value(QStringLiteral("path")).toString() == kAddressPath)
                found.append(entry);
        return found;
    }

    QString origin;
};

// The datagram's bytes; the address file on the statistics origin of the
// configuration, https unless overridden with a loopback http origin.
TEST_F(PingTest, TheDatagramIsTenFixedBytesAndTheAddressFileFollowsTheConfiguration)
{
    EXPECT_EQ(ps::statusDatagram(9).toHex(' '), QByteArray("50 53 4d 47 01 01 00 00 09 00"));
    EXPECT_EQ(ps::statusDatagram(0x1234).right(2).toHex(), QByteArray("3412")) << "little-endian id";

    const QByteArray variable("TARNOLIX_STATISTICS_URL");
    const QByteArray saved = qgetenv(variable.constData());
    qunsetenv(variable.constData());
    EXPECT_EQ(ps::addressFileUrl(), QUrl(QStringLiteral("https://statistics.tarnolix.invalid/programs_statistic_server.txt")));
    qputenv(variable.constData(), origin.toUtf8());
    EXPECT_EQ(ps::addressFileUrl(), addressFile());
    qputenv(variable.constData(), "http://statistics.example.org");
    EXPECT_EQ(ps::addressFileUrl().scheme(), QStringLiteral("https")) << "plain http only on the loopback";
    if (saved.isNull())
        qunsetenv(variable.constData());
    else
        qputenv(variable.constData(), saved);
}

// The first datagram goes out as soon as the address is known, the next one
// an interval later; all of it on the ping's own thread, so a GUI thread
// that is busy the whole time changes nothing. The address request carries
// no token.
TEST_F(PingTest, SendsAtOnceThenEveryIntervalWithoutTheGuiThread)
{
    const int before = stats().size();
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    QThread* thread = psClientStart(9, addressFile(), ps::Timings{100, 400, 1200});
    EXPECT_NE(thread, QThread::currentThread());
    // Busy: no event of this thread is processed meanwhile.
    QThread::msleep(1000);
    const qint64 busyEnd = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(waitUntil([&] { return stats().size() >= before + 2; }, 15000));
    psClientStop(thread);
    EXPECT_EQ(thread, nullptr);

    const QJsonArray received = stats();
    const QJsonObject first = received.at(before).toObject();
    const QJsonObject second = received.at(before + 1).toObject();
    for (const QJsonObject& datagram : {first, second}) {
        EXPECT_EQ(datagram.value(QStringLiteral("hex")).toString(), QStringLiteral("50534d47010100000900"));
        EXPECT_EQ(datagram.value(QStringLiteral("program_id")).toInt(), 9);
    }
    const qint64 firstAt = qint64(first.value(QStringLiteral("time")).toDouble() * 1000);
    const qint64 secondAt = qint64(second.value(QStringLiteral("time")).toDouble() * 1000);
    EXPECT_LT(firstAt, busyEnd) << "sent while the GUI thread was busy";
    EXPECT_GE(firstAt, started - 50);
    // The times are the stand-in's receipts: a loaded machine can receive
    // the first one late and so shorten the gap; it stays well above the
    // 400 ms unit that a wrong timer would use.
    EXPECT_GE(secondAt - firstAt, 1200 * 3 / 4);

    const QJsonArray requests = addressRequests();
    ASSERT_EQ(requests.size(), 1) << "the address is fetched once per run";
    for (const char* header : {"Api-Authorization", "Authorization", "Cookie"})
        EXPECT_TRUE(loggedHeader(requests.at(0).toObject(), QString::fromLatin1(header)).isNull()) << header;
}

// Each bad answer is retried after 1, 2, 4 ... units up to the cap, and no
// address is reported.
TEST_F(PingTest, ABadAddressFileIsRetriedWithGrowingWaitsUpToTheCap)
{
    const struct
    {
        const char* name;
        const char* body;  // null: the listener's own address
        const char* fault; // a stand-in fault plan, or null
    } cases[] = {
        {"port 0", "127.0.0.1:0", nullptr},
        {"port not a number", "127.0.0.1:x", nullptr},
        {"host not numeric", "host:47311", nullptr},
        {"no port", "127.0.0.1", nullptr},
        {"HTTP 500", nullptr, "mode=status,code=500,path=/programs_statistic_server.txt"},
        {"closed connection", nullptr, "mode=close,path=/programs_statistic_server.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standinControl(origin, "DELETE", QStringLiteral("faults"));
        standinControl(origin, "DELETE", QStringLiteral("requests"));
        setBody(c.body ? QJsonValue(QString::fromLatin1(c.body)) : QJsonValue(QJsonValue::Null));
        if (c.fault)
            arm(QString::fromLatin1(c.fault));

        ps::ServerIpGetter getter(addressFile(), ps::Timings{20, 80, 1000});
        QSignalSpy found(&getter, &ps::ServerIpGetter::finished);
        QList<int> waits;
        QObject::connect(&getter, &ps::ServerIpGetter::retryScheduled, [&](int ms) { waits.append(ms); });
        getter.start();
        ASSERT_TRUE(waitUntil([&] { return waits.size() >= 5; }, 15000));
        EXPECT_EQ(waits.mid(0, 5), (QList<int>{20, 40, 80, 80, 80}));
        EXPECT_EQ(found.count(), 0);
        EXPECT_GE(addressRequests().size(), 5) << "every attempt fetched the file again";
    }
}

// A body of three parts uses the first two; datagrams that reach the
// client's socket are read and dropped.
TEST_F(PingTest, AnExtraPartIsIgnoredAndIncomingDatagramsAreDrained)
{
    const quint16 listener = quint16(standinControl(origin, "GET", QStringLiteral("info"))
                                         .toObject()
                                         .value(QStringLiteral("udp_port"))
                                         .toInt());
    setBody(QStringLiteral("127.0.0.1:%1:extra").arg(listener));
    const int before = stats().size();
    ps::ClientImpl client(9, addressFile(), ps::Timings{20, 80, 600000});
    client.start();
    ASSERT_TRUE(waitUntil([&] { return client.socket() != nullptr; }, 15000));
    EXPECT_EQ(client.serverIpGetter(), nullptr) << "fetched once, then forgotten";
    ASSERT_TRUE(waitUntil([&] { return stats().size() == before + 1; }, 15000));

    QUdpSocket sender;
    QSignalSpy readable(client.socket(), &QUdpSocket::readyRead);
    for (int i = 0; i < 3; ++i)
        sender.writeDatagram(QByteArray("reply"), QHostAddress::LocalHost, client.socket()->localPort());
    ASSERT_TRUE(waitUntil([&] { return readable.count() > 0 && !client.socket()->hasPendingDatagrams(); }));
    EXPECT_EQ(client.socket()->bytesAvailable(), 0);
}

// Stopping while the address file hangs (headers never come) returns at
// once: the fetch is abandoned with the thread.
TEST_F(PingTest, StopReturnsAtOnceWhileTheAddressFetchStalls)
{
    arm(QStringLiteral("mode=stall,hold_s=120,path=/programs_statistic_server.txt"));
    QThread* thread = psClientStart(9, addressFile(), ps::Timings{});
    ASSERT_TRUE(waitUntil([&] { return !addressRequests().isEmpty(); }, 15000));
    QElapsedTimer stopping;
    stopping.start();
    psClientStop(thread);
    EXPECT_LT(stopping.elapsed(), 5000) << "the stall holds for 120 s";
    EXPECT_EQ(thread, nullptr);
    QThread* none = nullptr;
    psClientStop(none);
}

} // namespace
