#pragma once
// Notes when a signal was emitted, in milliseconds since the clock was made,
// on the animation clock that QML timers run on: under the X server the
// scene graph steps that clock by frames, not by the wall clock, and a
// reading is the time of the last step. A QML timer started between two
// steps counts from the earlier one, so it ends up to one step early on
// this clock: a frame (1/60 s) on a quiet machine, more once a slow machine
// has put the clock on wall time (largestStep). A signal sent from inside a
// step (a QML timer fires there) can come before this clock has taken that
// step, so each reading is made again once the step is over (settled()).

#include <QObject>
#include <QTimer>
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

    // Every reading has been made again after its step.
    bool settled() const { return m_pending == 0; }

public slots:
    void mark()
    {
        const int index = times.size();
        times.append(m_clock.currentTime());
        ++m_pending;
        QTimer::singleShot(0, this, [this, index] {
            times[index] = std::max(times[index], m_clock.currentTime());
            --m_pending;
        });
    }

private:
    QVariantAnimation m_clock;
    int m_lastStep = 0;
    int m_largestStep = 0;
    int m_pending = 0;
};
