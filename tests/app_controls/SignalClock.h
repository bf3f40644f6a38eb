#pragma once
// Notes when a signal was emitted, in milliseconds since the clock was made,
// on the animation clock that QML timers run on: under the X server the
// scene graph steps that clock by frames, not by the wall clock, and a
// reading is the time of the last step. A QML timer started between two
// steps counts from the earlier one, so it ends up to one step early on
// this clock: a frame (1/60 s) on a quiet machine, more once a slow machine
// has put the clock on wall time (largestStep).

#include <QObject>
#include <QVariantAnimation>
#include <QVector>

#include <algorithm>

class SignalClock : public QObject
{
    Q_OBJECT

public:
    // `signal` as SIGNAL() gives it.
    SignalClock(QObject* sender, const char* signal)
    {
        m_clock.setDuration(10 * 60 * 1000);
        m_clock.setStartValue(0);
        m_clock.setEndValue(1);
        m_clock.start();
        connect(sender, signal, this, SLOT(mark()));
        connect(&m_clock, &QVariantAnimation::valueChanged, this, [this] {
            const int now = m_clock.currentTime();
            m_largestStep = std::max(m_largestStep, now - m_lastStep);
            m_lastStep = now;
        });
    }

    QVector<int> times;

    // The longest step the clock has taken, at least a frame.
    int largestStep() const { return std::max(m_largestStep, 17); }

public slots:
    void mark() { times.append(m_clock.currentTime()); }

private:
    QVariantAnimation m_clock;
    int m_lastStep = 0;
    int m_largestStep = 0;
};
