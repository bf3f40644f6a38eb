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
    // cannot. Once per process, and best first thing: the relay is a fork of
    // the program, and every page the two share then costs the program a copy
    // (and a flush of every core's TLB) when it first writes there again.
    bool start();
    // Hears the relay's notices from now on; needs the application object.
    void listen();

signals:
    // Logged as a warning once per run as well.
    void gpuFailed(const QByteArray& failure);

private:
    void readNotice();

    int m_notices = -1;
    // Standard error as it was, until the notices are listened to: a relay
    // never listened to is ended when this goes, standard error put back.
    int m_savedError = -1;
    QSocketNotifier* m_notifier = nullptr;
    bool m_told = false;
};
