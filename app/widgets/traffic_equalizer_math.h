#pragma once
// The arithmetic of the traffic equalizer: columns from the width, one average per column over the
// last 60 samples, fourth-root bar heights, the bars' rectangles and the glide between heights.
// Shared with the speed-test page.
#include <optional>
#include <vector>

#include <QRectF>
#include <QSizeF>

namespace qorv {
namespace equalizer {

// Oldest first, newest last; none where a sample is missing.
using Samples = std::vector<std::optional<double>>;
// One fraction of the longest bar per column; none where a column has nothing to draw.
using Heights = std::vector<std::optional<double>>;

inline constexpr int kWindow = 60;

// max(floor, every finite value) × 1.15.
double ceiling(const Samples &values, double floor);
// max(1, ⌊width / (barWidth × 1.33)⌋); 1 when either is not finite or not above 0.
int columns(double width, double barWidth);
// The newest 60 samples spread over `count` columns, averaged per column; none for a column that
// received no sample. None/NaN/±∞ samples are skipped, negative ones count as 0.
Samples bucket(const Samples &samples, int count);
// clamp(value / ceiling, 0, 1)^0.25; none for a missing or non-finite value or ceiling ≤ 0.
std::optional<double> heightFraction(std::optional<double> value, double ceiling);
Heights heights(const Samples &samples, int count, double ceiling);

// The heights shown at eased progress t: previous + (target − previous)·t with a missing value as
// 0, for every column where the target has a value or (while running) the previous one has.
Heights blend(const Heights &previous, const Heights &target, double easedT, bool running);

struct Bar {
    QRectF rect;
    bool upload = false;
    // Radius of the two rounded corners at the outer end.
    double radius = 0.0;
};

// Upload bars stand on H/2 − 2, download bars hang from H/2 + 2; the longest is H/2 − 8.
// Heights whose length differs from the column count are ignored (the caller recomputes).
std::vector<Bar> bars(QSizeF size, double barWidth, const Heights &up, const Heights &down);

}  // namespace equalizer
}  // namespace qorv
