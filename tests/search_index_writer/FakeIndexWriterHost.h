/*
 * Atomic switches answer the writer's state queries and one mutex guards both message lists, so a
 * test can flip a switch or read messages while the writer runs on another thread. Storing to a
 * switch emits no signal; a test that wants the change noticed at once must emit it too.
 */
#pragma once
// An application for the index writers that a test sets by hand.

#include "search/index/IndexWriterHost.h"

#include <QMutex>
#include <QStringList>

#include <atomic>

namespace tarnolix::test {

class FakeIndexWriterHost : public IndexWriterHost
{
public:
    bool isAuthorized() const override { return authorized.load(); }
    bool updateCompleterExists() const override { return completer.load(); }
    bool bookTextKeysReady() const override { return keys.load(); }
    bool isDatabaseUpdating() const override { return updating.load(); }
    void postShowError(const QString& message) override
    {
        QMutexLocker lock(&m_mutex);
        m_errors << message;
    }

    void postShowWarning(const QString& message) override
    {
        QMutexLocker lock(&m_mutex);
        m_warnings << message;
    }

    QStringList errors() const
    {
        // The copy is made under the lock, so later posts don't alter the list a caller holds.
        QMutexLocker lock(&m_mutex);
        return m_errors;
    }
    QStringList warnings() const
    {
        QMutexLocker lock(&m_mutex);
        return m_warnings;
    }

    // With these defaults nothing holds a run back; a test changes just the condition it studies.
    std::atomic<bool> authorized{true};
    std::atomic<bool> completer{false};
    std::atomic<bool> keys{true};
    std::atomic<bool> updating{false};

private:
    // Mutable because the const getters lock it too.
    mutable QMutex m_mutex;
    QStringList m_errors;
    QStringList m_warnings;
};

} // namespace tarnolix::test
