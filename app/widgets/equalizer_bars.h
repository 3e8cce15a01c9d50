#pragma once
// Drawing the equalizer's bars for a frame of its glide. A bar is its rounded end, copied from a
// small sprite, over a rectangle from the end to the centre line, which the painter fills on its
// fast path for rectangles. The sprites are kept by where the end falls inside a device pixel: to
// 1/64 of a pixel across (the columns stay where they are while the heights glide, so that is one
// place per column) and 1/8 along. Filling all bars as one path instead sends every outline through
// the general rasterizer on every frame.
//
// Bars shorter than their full rounding (a radius under half the width) are filled as paths.
#include <unordered_map>
#include <vector>

#include <QColor>
#include <QImage>

#include "app/widgets/traffic_equalizer_math.h"

class QPainter;
class QPainterPath;

namespace qorv::equalizer {

// The outline of a bar: only its outer end is rounded, the corners at the centre line stay square.
void addBarOutline(QPainterPath &path, const Bar &bar);

// Every bar filled as a path, one per direction (what the sprites stand in for).
void fillBarsAsPaths(QPainter &p, const std::vector<Bar> &bars, const QColor &upload, const QColor &download);

class BarSprites {
public:
    // Draws `bars`, in the logical coordinates of `p`, whose device has `dpr` pixels per unit; the
    // painter antialiases and keeps its opacity and clip.
    void paint(QPainter &p, const std::vector<Bar> &bars, double dpr, const QColor &upload, const QColor &download);
    // Sprites drawn anew so far (tests).
    int rendered() const { return rendered_; }

private:
    struct Key {
        double width = -1, radius = -1;
        QRgb upload = 0, download = 0;
        bool operator==(const Key &) const = default;
    };
    const QImage &sprite(bool upload, int across, int along);

    Key key_;
    std::unordered_map<int, QImage> sprites_;
    int rendered_ = 0;
};

}  // namespace qorv::equalizer
