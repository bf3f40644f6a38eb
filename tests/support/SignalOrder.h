#pragma once
// Notes, into a list shared with other notes, that a signal came: the list
// keeps the signals in the order they came. Connect with SIGNAL() and
// SLOT(note()); a signal of a QML object is reached that way too.

#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>

namespace tarnolix::test {

class SignalOrder : public QObject
{
    Q_OBJECT
public:
    SignalOrder(QStringList& order, QString name) : m_order(order), m_name(std::move(name)) {}

public slots:
    void note() { m_order.append(m_name); }

private:
    QStringList& m_order;
    const QString m_name;
};

} // namespace tarnolix::test
