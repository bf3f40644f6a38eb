/*
 * Hands a scheme handler the method, URL and initiator given to the constructor and keeps the
 * handler's answer in public fields. Each kind of answer raises the one shared counter and fills
 * only its own fields, so a test can check that there was exactly one answer and then read the
 * field that belongs to it.
 */
#pragma once
// The engine's request as a scheme handler sees it (the wrapper's six
// operations are virtual), recording how it was answered.

#include "pages/WebEngineContentRequest.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace tarnolix::test {

class FakeRequest : public WebEngineContentRequest
{
public:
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

    const QUrl url;
    const QByteArray method;
    const QUrl initiatorUrl;
    int answers = 0;
    QByteArray mimeType;
    QByteArray data;
    QUrl redirectedTo;
    // Empty until the request fails, so every code, 0 and negative ones included, differs from no
    // failure.
    std::optional<qint32> failCode;
};

} // namespace tarnolix::test
