#pragma once
// A request to a scheme handler without the web engine: a GET of `url` with
// no initiator, whose answer (reply or failure) is kept for the test.

#include "pages/WebEngineContentRequest.h"

#include <QByteArray>
#include <QUrl>

namespace tarnolix::test {

class FakeRequest : public WebEngineContentRequest
{
public:
    FakeRequest(QObject* parent, const QUrl& url) : WebEngineContentRequest(nullptr, parent), url(url) {}
    QByteArray requestMethod() const override { return "GET"; }
    QUrl requestUrl() const override { return url; }
    QUrl initiator() const override { return {}; }
    void reply(const QByteArray& type, const QByteArray& bytes) override
    {
        mimeType = type;
        data = bytes;
    }
    void fail(qint32 code) override { failCode = code; }

    QUrl url;
    QByteArray mimeType;
    QByteArray data;
    qint32 failCode = -1;
};

} // namespace tarnolix::test
