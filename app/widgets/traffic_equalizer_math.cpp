/*
 * Turns rate samples into bar rectangles with pure functions that hold no state. Samples are
 * averaged into columns, scaled against a ceiling into fractions, mixed with older fractions
 * during a glide and finally laid out as bars. A missing value stays an empty optional on this
 * path, except inside a running blend, where it counts as 0.
 */
#include "app/widgets/traffic_equalizer_math.h"

#include <algorithm>
#include <cmath>

namespace qorv::equalizer {

double ceiling(const Samples &values, double floor) {
    double top = floor;
    for (const auto &v : values)
        if (v && std::isfinite(*v)) top = std::max(top, *v);
    // The headroom keeps the peak below full length: a sample equal to top gets (1 / 1.15)^0.25,
    // about 0.966.
    return top * 1.15;
}

int columns(double width, double barWidth) {
    if (!std::isfinite(width) || !std::isfinite(barWidth) || width <= 0 || barWidth <= 0) return 1;
    // A width of 400 with bars of 3 gives 400 / 3.99 = 100.25, so 100 columns. The cap keeps the
    // cast within int's range.
    const double n = std::floor(width / (barWidth * 1.33));
    return n >= 1.0 ? static_cast<int>(std::min(n, 1e6)) : 1;
}

Samples bucket(const Samples &samples, int count) {
    if (count <= 0) return {};
    std::vector<double> sum(static_cast<std::size_t>(count), 0.0);
    std::vector<int> n(static_cast<std::size_t>(count), 0);
    const auto total = static_cast<long long>(samples.size());
    for (long long i = std::max(0LL, total - kWindow); i < total; ++i) {
        const auto &v = samples[static_cast<std::size_t>(i)];
        if (!v || !std::isfinite(*v)) continue;
        // The newest sample takes place 59 however short the history is, so the chart fills from
        // the right: 10 samples take places 50 to 59, which over 20 columns are columns 16 to 19.
        const long long p = i - total + kWindow;
        const auto column = static_cast<std::size_t>(std::min<long long>(count - 1, p * count / kWindow));
        sum[column] += std::max(0.0, *v);
        ++n[column];
    }
    Samples out(static_cast<std::size_t>(count));
    for (std::size_t c = 0; c < out.size(); ++c)
        if (n[c] > 0) out[c] = sum[c] / n[c];
    return out;
}

std::optional<double> heightFraction(std::optional<double> value, double ceiling) {
    if (!value || !std::isfinite(*value) || !std::isfinite(ceiling) || ceiling <= 0) return std::nullopt;
    // The fourth root lifts small values: 1/16 of the ceiling draws half of the longest bar.
    return std::pow(std::clamp(*value / ceiling, 0.0, 1.0), 0.25);
}

Heights heights(const Samples &samples, int count, double ceiling) {
    Heights out;
    for (const auto &v : bucket(samples, count)) out.push_back(heightFraction(v, ceiling));
    return out;
}

Heights blend(const Heights &previous, const Heights &target, double easedT, bool running) {
    // Lists of different lengths meet when the column count changes mid-glide.
    Heights out(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        const std::optional<double> prev = i < previous.size() ? previous[i] : std::nullopt;
        // A bar whose target vanished shrinks while the glide runs, from 0.8 to 0.4 at t = 0.5,
        // and is left out once it stops.
        if (!target[i] && !(running && prev)) continue;
        const double from = prev.value_or(0.0);
        out[i] = from + (target[i].value_or(0.0) - from) * easedT;
    }
    return out;
}

std::vector<Bar> bars(QSizeF size, double barWidth, const Heights &up, const Heights &down) {
    const double w = size.width();
    const double h = size.height();
    std::vector<Bar> out;
    if (!(w > 0) || !(h > 0)) return out;
    const int count = columns(w, barWidth);
    const double slot = w / count;
    // A bar never outgrows its slot, even when the widget is narrower than one bar.
    const double bw = std::clamp(std::isfinite(barWidth) ? barWidth : 0.0, 0.0, slot);
    const double longest = std::max(0.0, h / 2 - 8);
    const double uploadBase = h / 2 - 2;
    const double downloadTop = h / 2 + 2;
    const auto usable = [count](const Heights &list) { return static_cast<int>(list.size()) == count; };
    for (int i = 0; i < count; ++i) {
        const double x = i * slot + (slot - bw) / 2;
        const auto add = [&](const Heights &list, bool upload) {
            if (!usable(list)) return;
            const auto &f = list[static_cast<std::size_t>(i)];
            if (!f || !std::isfinite(*f) || *f <= 0) return;
            const double length = std::clamp(*f, 0.0, 1.0) * longest;
            const QRectF rect = upload ? QRectF(x, uploadBase - length, bw, length) : QRectF(x, downloadTop, bw, length);
            // Limiting the radius to the length keeps the corners of a very short bar inside its
            // rectangle.
            out.push_back({rect, upload, std::min(bw / 2, length)});
        };
        add(up, true);
        add(down, false);
    }
    return out;
}

}  // namespace qorv::equalizer
