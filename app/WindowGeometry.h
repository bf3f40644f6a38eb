#pragma once
// Keeps a window wholly on its screen's available area, frame included.
// The QML type "WindowGeometry": every dialog (VDialog) keeps itself on its
// screen with it.

#include <QObject>

class QWindow;

class WindowGeometry : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Shrinks a window larger than the area, then moves it inside. Only a
    // visible window in the normal state with a screen is touched.
    Q_INVOKABLE void keepOnScreen(QWindow* window);
};
