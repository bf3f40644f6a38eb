#pragma once
// Calls a function while a signal is being emitted. A state that lasts only
// a moment (a dialog's stage, a passing text) is seen even when one turn of a
// wait's event loop takes in several changes at once, as a busy machine's
// queued signals do. Connect with SIGNAL() and SLOT(call()); a signal of a
// QML object is reached that way too.

#include <QObject>

#include <functional>
#include <utility>

namespace tarnolix::test {

class SignalCall : public QObject
{
    Q_OBJECT
public:
    explicit SignalCall(std::function<void()> call) : m_call(std::move(call)) {}

public slots:
    void call() { m_call(); }

private:
    const std::function<void()> m_call;
};

} // namespace tarnolix::test
