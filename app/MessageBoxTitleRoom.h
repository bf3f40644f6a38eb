#pragma once
// Makes each message box wide enough for its title in a window manager's
// title bar. A message box sizes itself to its text and leaves its title
// about 50 pixels beside the title's width, while a title bar also holds the
// window's icon and its buttons: a short text under a longer title ("Export
// finished!" over "Items exported: 3") left the title cut to its first and
// last letters. Before a box shows, its button row is given the width of
// the title in bold plus room for those controls.

#include <QObject>

class MessageBoxTitleRoom : public QObject
{
    Q_OBJECT

public:
    // Room beside the title for the title bar's icon and buttons.
    static constexpr int kTitleBarControls = 120;

    explicit MessageBoxTitleRoom(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
