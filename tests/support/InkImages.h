#pragma once
// Comparing drawings of letters: dark ink on a light ground, in images of the
// same size. A drawing moved by a pixel (a mark placed at a fractional pixel
// one way, at a whole pixel the other) still matches; a mark missing, added
// or put elsewhere does not.

#include <QColor>
#include <QImage>
#include <QRect>


namespace tarnolix::test {

// Where an image is darker than half its range.
inline bool inkAt(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
}

// The pixels of ink in one image with no ink within one pixel of them in the
// other, counted both ways.
inline int inkMismatch(const QImage& a, const QImage& b)
{
    const auto stray = [](const QImage& from, const QImage& in) {
        int count = 0;
        for (int y = 0; y < from.height(); ++y) {
            for (int x = 0; x < from.width(); ++x) {
                if (!inkAt(from, x, y))
                    continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy) {
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = inkAt(in, x + dx, y + dy);
                }
                count += near ? 0 : 1;
            }
        }
        return count;
    };
    return stray(a, b) + stray(b, a);
}

// The pixels of ink in an image.
inline int inkCount(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += inkAt(image, x, y) ? 1 : 0;
    }
    return count;
}

// The smallest rectangle holding the ink (null when there is none).
inline QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (inkAt(image, x, y))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace tarnolix::test
