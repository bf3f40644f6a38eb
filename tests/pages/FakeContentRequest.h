#pragma once
// A request to a scheme handler without the web engine (the wrapper's six
// operations are virtual): a GET with no initiator unless the test says
// otherwise, whose answer (reply, redirect or failure) is kept for the test.

#include "pages/WebEngineContentRequest.h"

#include <QByteArray>
#include <QUrl>

namespace tarnolix::test {

class FakeRequest : public WebEngineContentRequest
{
public:
    FakeRequest(QObject* parent, const QUrl& url) : FakeRequest(parent, url, "GET", QUrl()) {}
    FakeRequest(QObject* parent, const QUrl& url, const QByteArray& method, const QUrl& initiator)
        : WebEngineContentRequest(nullptr, parent)
        , url(url)
        , method(method)
        , initiatorUrl(initiator)
    {
    }

    QByteArray requestMethod() const override { return method; }
    QUrl requestUrl() const override { return url; }
    QUrl initiator() const override { return initiatorUrl; }
    void reply(const QByteArray& type, const QByteArray& bytes) override
    {
        ++answers;
        mimeType = type;
        data = bytes;
    }
    void redirect(const QUrl& target) override
    {
        ++answers;
        redirectedTo = target;
    }
    void fail(qint32 code) override
    {
        ++answers;
        failCode = code;
    }

    QUrl url;
    QByteArray method;
    QUrl initiatorUrl;
    int answers = 0;
    QByteArray mimeType;
    QByteArray data;
    QUrl redirectedTo;
    // -1 until it fails.
    qint32 failCode = -1;
};

} // namespace tarnolix::test
