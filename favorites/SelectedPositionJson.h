#pragma once
// The position object of favorites that leave the library, in the exchange
// file and on the account server alike: {"offset": <text offset>,
// "sectionSlug": <slug>}. Only the slug travels; section codes and indexes
// are local and found again from it by the receiver.

#include "core/FavoriteRecords.h"

#include <QJsonObject>
#include <QJsonValue>

// Exception "ERROR 0xC4876413" when the position has no section slug.
QJsonObject selectedPositionToJson(const SelectedPosition& position);

// Sets the slug and the offset of `position` (a missing or non-integral
// offset reads as 0); its code and index stay as they are. Throws the
// exchange file's format messages: a value that is not an object
// "(0xF4512471)", an empty or missing slug "(0xF4512472)".
void selectedPositionFromJson(const QJsonValue& value, SelectedPosition& position);
