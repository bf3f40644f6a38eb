#pragma once
// What the check-state worker's ticks and its collection of checked items
// share: how the catalogue lists its items, and enum names for errors.

#include <QMetaEnum>
#include <QString>

namespace catalog_checker {

inline const QString kAuthorRole = QStringLiteral("author");

// The catalogue's lists count only categories that hold books.
constexpr bool kOnlyWithBooks = true;

template <typename Enum>
QString keyName(int value)
{
    const char* key = QMetaEnum::fromType<Enum>().valueToKey(value);
    return key ? QString::fromLatin1(key) : QString::number(value);
}

} // namespace catalog_checker
