#pragma once
// Collects every Qt log message written while it lives (any thread, any
// level), with its level and thread, and passes them on to the handler it
// replaced; onMessage() acts on one message as it is logged.
// Header-only, so any test executable can use it.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <utility>

namespace tarnolix::test {

class MessageLog
{
public:
    MessageLog()
    {
        QMutexLocker lock(&s_mutex);
        s_active = this;
        s_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    // Under the lock: a message another thread is writing now is kept
    // before this goes, and a later one goes to the handler it replaced.
    ~MessageLog()
    {
        QMutexLocker lock(&s_mutex);
        qInstallMessageHandler(s_previous);
        s_active = nullptr;
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // The texts of the messages of that level, in order.
    QStringList texts(QtMsgType type) const
    {
        QMutexLocker lock(&s_mutex);
        QStringList result;
        for (const auto& entry : m_entries) {
            if (entry.first == type)
                result.append(entry.second);
        }
        return result;
    }
    // Whether a message of that level contains `part`.
    bool contains(QtMsgType type, const QString& part) const
    {
        const QStringList all = texts(type);
        for (const QString& text : all) {
            if (text.contains(part))
                return true;
        }
        return false;
    }
    // Whether a message (any level) containing `part` was written on `thread`.
    bool writtenOn(const QString& part, const QThread* thread) const
    {
        QMutexLocker lock(&s_mutex);
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_threads.at(i) == thread && m_entries.at(i).second.contains(part))
                return true;
        }
        return false;
    }
    // Calls `action` once, on the thread that logs it, for the first message
    // equal to `text` from now on; an empty action disarms it.
    void onMessage(QString text, std::function<void()> action)
    {
        QMutexLocker lock(&s_mutex);
        m_trigger = std::move(text);
        m_action = std::move(action);
    }
    void clear()
    {
        QMutexLocker lock(&s_mutex);
        m_entries.clear();
        m_threads.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QtMessageHandler previous = nullptr;
        std::function<void()> action;
        {
            QMutexLocker lock(&s_mutex);
            if (MessageLog* self = s_active) {
                self->m_entries.append({type, text});
                self->m_threads.append(QThread::currentThread());
                if (self->m_action && text == self->m_trigger)
                    action = std::exchange(self->m_action, nullptr);
            }
            previous = s_previous;
        }
        // Outside the lock: either may log.
        if (previous)
            previous(type, context, text);
        if (action)
            action();
    }

    // One log lives at a time; the lock guards it and its entries.
    static inline QMutex s_mutex;
    static inline MessageLog* s_active = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QVector<std::pair<QtMsgType, QString>> m_entries;
    QVector<const QThread*> m_threads;
    QString m_trigger;
    std::function<void()> m_action;
};

} // namespace tarnolix::test
