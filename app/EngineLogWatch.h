#pragma once
// The web engine writes its own log to the process's standard error. Where
// it composites with GL, a failure of its GPU sends it to software
// compositing for the rest of the run, which it says only there: the watch
// relays standard error through a small child process that passes every
// byte on unchanged and tells the program when a line names such a failure.
// The relay outlives the program until the last writer closes, so nothing
// written before a crash is lost.

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// The GPU failure a line of the engine's log names ("initialization" or
// "driver"), or nothing.
QByteArray engineGpuFailure(const QByteArray& line);

class EngineLogWatch : public QObject
{
    Q_OBJECT
public:
    explicit EngineLogWatch(QObject* parent = nullptr);
    ~EngineLogWatch() override;

    // Puts the relay in place; false, with standard error as it was, when it
    // cannot. Once per process.
    bool start();

signals:
    // Logged as a warning once per run as well.
    void gpuFailed(const QByteArray& failure);

private:
    void readNotice();

    int m_notices = -1;
    QSocketNotifier* m_notifier = nullptr;
    bool m_told = false;
};
