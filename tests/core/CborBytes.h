#pragma once
// The bytes a CBOR writer produces, for the readers' tests.

#include <QByteArray>
#include <QCborStreamWriter>

#include <functional>

inline QByteArray encode(const std::function<void(QCborStreamWriter&)>& write)
{
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    write(writer);
    return bytes;
}
