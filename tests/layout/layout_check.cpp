/*
 * Finds layout faults by making widgets paint into a paint engine that records instead of drawing.
 * Walk goes down the tree from parent to child, renders each visible widget alone through a
 * RecordingDevice, and gathers fills and texts that share one running order number. checkLayout
 * then reads the widget list for size and overlap faults and the texts for clipping, ellipses and
 * contrast, blending the fills recorded before a text to get its background. checkTvControlSizes
 * reuses the same walk on single controls to measure the text they paint. The recording must be
 * complete before any text is judged.
 */
#include "layout_check.h"

#include <cmath>
#include <optional>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

#include "app/ui/focus_order.h"
#include "app/ui/ui_context.h"
#include "app/screens/settings_version.h"
#include "app/widgets/buttons.h"
#include "app/widgets/label.h"
#include "app/widgets/list_row.h"
#include "app/widgets/tv_focus.h"

namespace qorv::test {

// There is no default case, so a compiler that checks enum switches can point out a fault added
// without a name. A value outside the enum gives an empty string.
QString faultName(LayoutFault fault) {
    switch (fault) {
    case LayoutFault::clippedText: return QStringLiteral("clipped-text");
    case LayoutFault::cutLines: return QStringLiteral("cut-lines");
    case LayoutFault::elidedText: return QStringLiteral("elided-text");
    case LayoutFault::zeroSize: return QStringLiteral("zero-size");
    case LayoutFault::overlap: return QStringLiteral("overlap");
    case LayoutFault::contrast: return QStringLiteral("contrast");
    }
    return {};
}

// Undoes the sRGB curve per channel and then weights the channels; the weights add up to 1, so
// black gives 0 and white gives 1. Alpha is ignored, so a translucent colour has to be blended
// with over() first.
double relativeLuminance(const QColor &c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Putting the lighter colour on top makes the argument order irrelevant and the ratio at least
    // 1. Black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double requiredContrast(double pixelSize, int weight) {
    const bool large = pixelSize >= 18 || (pixelSize >= 14 && weight >= QFont::Bold);
    return large ? 3.0 : 4.5;
}

namespace {

// What one widget painted, in window coordinates.
struct PaintedFill {
    QPainterPath shape;
    QColor color;  // with the painter's opacity in its alpha
    QRectF clip;   // the widget's rectangle clipped by its ancestors'
    // Fills and texts draw from the same counter, so comparing the two numbers tells which was
    // painted first.
    int order;
    const QWidget *widget;
};

struct PaintedText {
    QWidget *widget;
    QString text;
    QFont font;
    QColor color;
    // Kept in widget coordinates because it is compared with the widget's own width and height,
    // while the centre is in window coordinates to be tested against fills of other widgets.
    QRectF box;  // widget coordinates
    QPointF centre;  // window coordinates
    int order;
    QRectF clip;  // what of the widget shows (window coordinates)
};

// An invalid colour means there is no single colour to give: fill() then records nothing, and
// drawTextItem() falls back to the pen's colour.
QColor brushColor(const QBrush &brush) {
    switch (brush.style()) {
    case Qt::NoBrush: return {};
    case Qt::LinearGradientPattern:
    case Qt::RadialGradientPattern:
    case Qt::ConicalGradientPattern: {
        // The mean of the stops stands for the gradient.
        const QGradientStops stops = brush.gradient()->stops();
        // Also keeps the division by the number of stops below from dividing by zero.
        if (stops.isEmpty()) return {};
        double r = 0, g = 0, b = 0, a = 0;
        // Stop positions do not count: black at 0 and white at 0.9 still average to middle grey.
        for (const auto &s : stops) {
            r += s.second.redF();
            g += s.second.greenF();
            b += s.second.blueF();
            a += s.second.alphaF();
        }
        const double n = double(stops.size());
        return QColor::fromRgbF(float(r / n), float(g / n), float(b / n), float(a / n));
    }
    case Qt::TexturePattern: return {};
    default: return brush.color();
    }
}

// Stands in for a real paint engine. Claiming all features lets QPainter hand over transforms,
// gradients and opacity as state, which the draw calls then combine with the shape. One engine
// serves a whole walk, and Walk::paint points it at the current widget before each render.
class RecordingEngine final : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QWidget *widget = nullptr;
    QPointF offset;  // the widget's origin in the window
    QRectF clip;
    // This pointer and the two below belong to the Walk and are null until it sets them; the draw
    // calls use them unchecked.
    int *order = nullptr;
    std::vector<PaintedFill> *fills = nullptr;
    std::vector<PaintedText> *texts = nullptr;

    // Every render starts a new painter on the same engine, so the state is reset to keep one
    // widget's transform, pen or opacity from leaking into the next.
    bool begin(QPaintDevice *) override {
        transform_ = QTransform();
        pen_ = QPen();
        brush_ = QBrush();
        opacity_ = 1;
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override {
        // Takes over just the parts flagged as changed; the others keep their last value.
        const DirtyFlags dirty = state.state();
        if (dirty & DirtyTransform) transform_ = state.transform();
        if (dirty & DirtyPen) pen_ = state.pen();
        if (dirty & DirtyBrush) brush_ = state.brush();
        if (dirty & DirtyOpacity) opacity_ = state.opacity();
    }

    void drawRects(const QRectF *rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath p;
            p.addRect(rects[i]);
            fill(p);
        }
    }
    void drawRects(const QRect *rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath p;
            p.addRect(QRectF(rects[i]));
            fill(p);
        }
    }
    void drawPath(const QPainterPath &path) override { fill(path); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        // A polyline encloses no area, so it cannot be a background.
        if (mode == PolylineMode) return;
        QPainterPath p;
        p.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        p.closeSubpath();
        fill(p);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override {
        QList<QPointF> f;
        for (int i = 0; i < count; ++i) f << QPointF(points[i]);
        drawPolygon(f.constData(), count, mode);
    }
    void drawEllipse(const QRectF &r) override {
        QPainterPath p;
        p.addEllipse(r);
        fill(p);
    }
    // Pixmaps and images leave no record, so they play no part in the background worked out for a
    // text.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}

    void drawTextItem(const QPointF &p, const QTextItem &item) override {
        const QString text = item.text();
        // Runs of blanks show nothing that could be cut or hard to read.
        if (text.trimmed().isEmpty()) return;
        // Across: the run's advance; up and down: its ink (tall line metrics of some fallback
        // fonts are no cut).
        const QRectF ink = QFontMetricsF(item.font()).tightBoundingRect(text);
        // The ink rectangle is relative to the baseline, so its top is usually negative: with the
        // baseline at y 20, an ink top of -10 and a height of 13, the box runs from 10 to 23.
        // Without ink the box is a line of zero height on the baseline.
        const QRectF local = transform_.mapRect(ink.isEmpty() ? QRectF(p.x(), p.y(), item.width(), 0)
                                                              : QRectF(p.x(), p.y() + ink.top(), item.width(), ink.height()));
        // A gradient pen is reduced to its mean colour; where that gives nothing valid, the pen's
        // plain colour is used.
        QColor c = pen_.brush().style() == Qt::SolidPattern ? pen_.color() : brushColor(pen_.brush());
        if (!c.isValid()) c = pen_.color();
        c.setAlphaF(float(c.alphaF() * opacity_));
        // The box stays in widget coordinates; adding the offset moves the centre alone into the
        // window's.
        texts->push_back({widget, text, item.font(), c, local, local.center() + offset, (*order)++, clip});
    }

private:
    // Records an area in window coordinates: first the painter's transform, then the widget's
    // origin. Shapes drawn without a brush, such as bare outlines, are dropped here and use up no
    // order number, and pens are not looked at.
    void fill(const QPainterPath &path) {
        QColor c = brushColor(brush_);
        if (!c.isValid() || c.alpha() == 0) return;
        c.setAlphaF(float(c.alphaF() * opacity_));
        fills->push_back({transform_.map(path).translated(offset), c, clip, (*order)++, widget});
    }

    QTransform transform_;
    QPen pen_;
    QBrush brush_;
    double opacity_ = 1;
};

// Gives the painter a surface with the widget's size and resolution but no pixels. It does not own
// the engine, which has to outlive it.
class RecordingDevice final : public QPaintDevice {
public:
    RecordingDevice(RecordingEngine *engine, QSize size, int dpi) : engine_(engine), size_(size), dpi_(dpi) {}
    QPaintEngine *paintEngine() const override { return engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // Millimetres in whole numbers, 25.4 to the inch: 96 px at 96 dpi is 96 * 254 / 960 = 25.
        // The dpi must not be zero.
        case PdmWidthMM: return size_.width() * 254 / (10 * dpi_);
        case PdmHeightMM: return size_.height() * 254 / (10 * dpi_);
        case PdmNumColors: return 0;
        case PdmDepth: return 32;
        // The widget's own resolution is reported, so fonts set in points come out at the size
        // they have in the widget.
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi_;
        // A ratio of 1 keeps recorded coordinates in the same logical pixels as the widget's
        // geometry.
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    RecordingEngine *engine_;
    QSize size_;
    int dpi_;
};

// The order matters, as describe() shows the first entry: visible text comes before accessible
// names and tool tips. Empty entries are removed at the end.
QStringList textsOf(const QWidget *w) {
    QStringList out;
    if (auto *l = qobject_cast<const Label *>(w)) out << l->text();
    if (auto *l = qobject_cast<const QLabel *>(w)) out << l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(w)) out << b->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w)) out << e->text() << e->placeholderText();
    out << w->accessibleName() << w->accessibleDescription() << w->toolTip();
    out.removeAll(QString());
    return out;
}

// Builds the name used in findings from up to two of the nearest named ancestors, the class, the
// object name and the first text, as in page/card/QLabel#title "Hello". Names starting with "qt_"
// are left out of the ancestors. checkLayout also compares these names to drop repeats, so a
// change here changes what counts as the same widget.
QString describe(const QWidget *w) {
    QStringList named;
    for (const QWidget *a = w->parentWidget(); a && named.size() < 2; a = a->parentWidget())
        if (!a->objectName().isEmpty() && !a->objectName().startsWith(QLatin1String("qt_"))) named.prepend(a->objectName());
    QString out = named.join(u'/');
    if (!out.isEmpty()) out += u'/';
    out += QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) out += u'#' + w->objectName();
    const QStringList texts = textsOf(w);
    if (!texts.isEmpty()) {
        QString t = texts.first().simplified();
        if (t.size() > 40) t = t.left(40) + u'~';
        out += QStringLiteral(" \"") + t + u'"';
    }
    return out;
}

bool isControl(const QWidget *w) {
    // Has to come first: a scroll bar is a QAbstractSlider and would pass the test below.
    if (qobject_cast<const QScrollBar *>(w)) return false;
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLabel *>(w) || qobject_cast<const Label *>(w) ||
        qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
        qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w))
        return true;
    // Any other widget counts when its parent's layout manages it; a plain box placed by hand does
    // not. The cast is there because indexOf takes a non-const pointer.
    const QWidget *parent = w->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<QWidget *>(w)) >= 0;
}

// Toasts, dialogs, scrims and focus rings lie over the page on purpose.
bool isOverlay(const QWidget *w) {
    if (qobject_cast<const QDialog *>(w) || w->testAttribute(Qt::WA_TransparentForMouseEvents)) return true;
    // Matching is by substring: class names with their case, object names in lower case, so
    // "SaveToast" as an object name is found too.
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    const QString name = w->objectName().toLower();
    for (const char *word : {"Toast", "Dialog", "Overlay", "Scrim", "FocusRing", "FocusFrame"})
        if (cls.contains(QLatin1String(word))) return true;
    for (const char *word : {"toast", "dialog", "overlay", "scrim", "ring"})
        if (name.contains(QLatin1String(word))) return true;
    return false;
}

// Texts whose design cuts them with an ellipsis: the panel title and the status line (one line),
// the release notes (at most three lines), a settings row's trailing value (at most 100 px).
bool meantToElide(const QWidget *w, const QRectF &drawn) {
    // The class name may carry its namespace, hence the tests on its end. For rows the drawn width
    // decides, with 1 px of slack over the limit, so a wide title in the same row is still
    // reported.
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    if (w->objectName() == QLatin1String("panel-title") || cls.endsWith(QLatin1String("ConnectionStatusLine")) ||
        cls.endsWith(QLatin1String("NotesText")))
        return true;
    return (cls.endsWith(QLatin1String("DesktopRow")) || cls.endsWith(QLatin1String("SettingsRow"))) && drawn.width() <= 101;
}

// Blends a colour onto an opaque one, and the result is opaque: white at alpha 0.5 over black
// gives middle grey.
QColor over(const QColor &top, const QColor &under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

// pixelSize() is -1 for a font set in points; the size is then converted at 96 dpi, so 12 pt
// becomes 16 px.
double pixelSizeOf(const QFont &f) { return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0; }

struct Walk {
    QWidget *window;
    RecordingEngine engine;
    std::vector<PaintedFill> fills;
    std::vector<PaintedText> texts;
    std::vector<QWidget *> widgets;
    int order = 0;

    // Visits a widget before its children, and children in the order of children(), which runs
    // from the bottom of the stack to the top, so order numbers follow the painting on screen. A
    // hidden widget ends its branch.
    void paint(QWidget *w, const QRectF &parentClip) {
        if (!w->isVisible()) return;
        // Listed before the size test, so that a widget without room still reaches the zero-size
        // check.
        widgets.push_back(w);
        const QPointF origin = w->mapTo(window, QPoint(0, 0));
        const QRectF clip = parentClip.intersected(QRectF(origin, QSizeF(w->size())));
        if (w->width() > 0 && w->height() > 0) {
            engine.widget = w;
            engine.offset = origin;
            engine.clip = clip;
            engine.order = &order;
            engine.fills = &fills;
            engine.texts = &texts;
            RecordingDevice device(&engine, w->size(), w->logicalDpiX());
            // Each widget alone: its own painting and its auto-filled background, not the window's.
            w->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        }
        for (QObject *child : w->children()) {
            auto *cw = qobject_cast<QWidget *>(child);
            // Dialogs and popups among the children are windows of their own and are not part of
            // this one's surface.
            if (cw && !cw->isWindow()) paint(cw, clip);
        }
    }

    // Works out the colour under the centre of a text. It starts from the theme's background, made
    // opaque, and blends each earlier fill that covers that point, from the bottom up.
    QColor behind(const PaintedText &t) const {
        QColor c = UiContext::of(window).palette().background;
        c.setAlpha(255);
        for (const PaintedFill &f : fills) {
            // Fills are stored in rising order, so nothing after this one can lie under the text.
            if (f.order >= t.order) break;
            // The shape alone is not enough: a fill may reach beyond its widget or be scrolled
            // away, where the clip hides it.
            if (f.clip.contains(t.centre) && f.shape.contains(t.centre)) {
                c = over(f.color, c);
                if (qEnvironmentVariableIsSet("QORV_LAYOUT_DEBUG"))
                    std::fprintf(stderr, "    under \"%s\": %s %s -> %s\n", qPrintable(t.text), f.widget->metaObject()->className(),
                                 qPrintable(f.color.name(QColor::HexArgb)), qPrintable(c.name()));
            }
        }
        return c;
    }
};

}  // namespace

// Paints the whole window even when root is a small part of it, because backgrounds often come
// from ancestors; findings and counts are then limited to root and its descendants. Counts are
// added to, not reset, so one struct can sum up several calls.
std::vector<LayoutFinding> checkLayout(QWidget *root, LayoutCounts *counts) {
    QWidget *window = root->window();
    Walk walk{window, {}, {}, {}, {}, 0};
    walk.paint(window, QRectF(QPointF(0, 0), QSizeF(window->size())));

    std::vector<LayoutFinding> out;
    const auto add = [&](LayoutFault fault, const QWidget *w, QString detail) {
        const QString name = describe(w);
        // The first detail is the one kept. Two widgets with the same description share a single
        // finding per fault.
        for (const LayoutFinding &f : out)
            if (f.fault == fault && f.widget == name) return;  // once per widget and fault
        out.push_back({fault, name, std::move(detail)});
    };
    const auto inRoot = [&](const QWidget *w) { return w == root || root->isAncestorOf(w); };

    for (QWidget *w : walk.widgets) {
        if (!inRoot(w)) continue;
        if (counts) ++counts->widgets;
        // A box without room that holds what should show.
        if (w->width() <= 0 || w->height() <= 0) {
            for (QObject *child : w->children()) {
                auto *cw = qobject_cast<QWidget *>(child);
                if (cw && !cw->isWindow() && cw->isVisible()) {
                    add(LayoutFault::zeroSize, w,
                        QStringLiteral("%1×%2 with visible %3").arg(w->width()).arg(w->height()).arg(describe(cw)));
                    break;
                }
            }
        }
        // Wrapped text needs the height of all its lines.
        if (auto *l = qobject_cast<Label *>(w); l && l->props().wrap && !l->text().isEmpty()) {
            const int need = l->heightForWidth(l->width());
            // One pixel of slack absorbs rounding: a label 18 px high that needs 54 is reported,
            // one that needs 19 is not.
            if (need > l->height() + 1)
                add(LayoutFault::cutLines, w, QStringLiteral("needs %1 px, has %2 px at width %3").arg(need).arg(l->height()).arg(l->width()));
        }
        if (auto *l = qobject_cast<QLabel *>(w); l && l->wordWrap() && !l->text().isEmpty()) {
            const QRect box = l->contentsRect();
            // heightForWidth covers the whole label, so its frame and margins are taken off before
            // comparing with the contents. With 50 needed, a height of 40 and contents of 32, the
            // text needs 42.
            const int need = l->heightForWidth(l->width()) - (l->height() - box.height());
            if (need > box.height() + 1)
                add(LayoutFault::cutLines, w, QStringLiteral("needs %1 px, has %2 px").arg(need).arg(box.height()));
        }
        // Siblings over each other.
        if (isControl(w) && !isOverlay(w) && w->width() > 0 && w->height() > 0) {
            QWidget *parent = w->parentWidget();
            const QObjectList siblings = parent ? parent->children() : QObjectList();
            // Starting behind w looks at each pair once and puts the finding on the sibling lower
            // in the stack.
            for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
                auto *other = qobject_cast<QWidget *>(siblings[i]);
                if (!other || other->isWindow() || !other->isVisible() || !isControl(other) || isOverlay(other)) continue;
                const QRect both = w->geometry().intersected(other->geometry());
                // Controls that touch or share a single pixel row or column do not count.
                if (both.width() > 1 && both.height() > 1)
                    add(LayoutFault::overlap, w,
                        QStringLiteral("overlaps %1 by %2×%3").arg(describe(other)).arg(both.width()).arg(both.height()));
            }
        }
    }

    for (const PaintedText &t : walk.texts) {
        if (!inRoot(t.widget)) continue;
        if (counts) ++counts->texts;
        QWidget *w = t.widget;
        const QRectF r = t.box;
        if (r.left() < -1 || r.right() > w->width() + 1 || r.top() < -1 || r.bottom() > w->height() + 1)
            add(LayoutFault::clippedText, w,
                QStringLiteral("\"%1\" drawn at %2,%3 %4×%5 in %6×%7")
                    .arg(t.text.left(40))
                    .arg(r.x(), 0, 'f', 1)
                    .arg(r.y(), 0, 'f', 1)
                    .arg(r.width(), 0, 'f', 1)
                    .arg(r.height(), 0, 'f', 1)
                    .arg(w->width())
                    .arg(w->height()));
        if (t.text.contains(QChar(0x2026))) {
            bool own = false;
            // The ellipsis is the text's own if one of the widget's texts contains the drawn run
            // as it stands: "Checking…" does, a shortened "Check…" does not.
            for (const QString &s : textsOf(w)) own = own || s.contains(t.text.trimmed());
            if (!own && !meantToElide(w, r)) add(LayoutFault::elidedText, w, QStringLiteral("drawn as \"%1\"").arg(t.text.left(60)));
        }
        // The fit checks above have already run, so a disabled control with cut text is still
        // reported.
        if (!w->isEnabled()) continue;  // inactive controls are outside the contrast rule
        if (!t.clip.contains(t.centre)) continue;  // scrolled out of sight: nothing to read
        // Fully transparent text gets an invalid background and is skipped.
        const QColor bg = t.color.alpha() == 0 ? QColor() : walk.behind(t);
        if (!bg.isValid()) continue;
        // Translucent text is judged by the colour it shows once blended with its background.
        const QColor fg = over(t.color, bg);
        const double ratio = contrastRatio(fg, bg);
        const double need = requiredContrast(pixelSizeOf(t.font), t.font.weight());
        // The small margin keeps rounding from failing a ratio that meets the limit exactly.
        if (ratio + 1e-6 < need)
            add(LayoutFault::contrast, w,
                QStringLiteral("%1 on %2: %3:1, needs %4:1 (%5 px)")
                    .arg(fg.name(), bg.name())
                    .arg(ratio, 0, 'f', 2)
                    .arg(need, 0, 'f', 1)
                    .arg(pixelSizeOf(t.font), 0, 'f', 0));
    }
    return out;
}

}  // namespace qorv::test

namespace qorv::test {

QStringList checkTvControlSizes(QWidget *scope) {
    constexpr double kTvText = 18;
    QStringList out;
    for (QWidget *stop : focusStops(scope)) {
        if (!stop->isVisible()) continue;
        // A frame that is itself the stop holds the control that shows.
        QWidget *control = stop;
        // From here on the checks and the reported name refer to the child, not to the frame.
        if (auto *frame = qobject_cast<TvFocusFrame *>(stop); frame && frame->child()) control = frame->child();
        const bool field = qobject_cast<QLineEdit *>(control) || qobject_cast<QPlainTextEdit *>(control) ||
                           qobject_cast<QTextEdit *>(control);
        // A bare editor inside a box of its own: the box is what shows (and what is aimed at).
        QWidget *shown = control;
        // The parent counts as the editor's box if it holds exactly one line edit and is not much
        // taller: for an editor of 24 px, up to 2 * 24 + 24 = 72 px. A taller parent is taken for
        // a page, and the editor itself is measured.
        if (field && control->parentWidget() && control->parentWidget()->findChildren<QLineEdit *>().size() == 1 &&
            control->parentWidget()->height() <= 2 * control->height() + 24)
            shown = control->parentWidget();
        // The general minimum, which the two tests below raise for rows and for filled or outlined
        // buttons.
        int leastHeight = 48;
        if (qobject_cast<ListRow *>(control) || qobject_cast<SettingsVersion *>(control)) leastHeight = 64;
        if (auto *b = qobject_cast<PaintedButton *>(control);
            b && (b->kind() == PaintedButton::Kind::filled || b->kind() == PaintedButton::Kind::outlined))
            leastHeight = 52;
        QStringList faults;
        if (shown->height() < leastHeight) faults << QStringLiteral("%1 px high (least %2)").arg(shown->height()).arg(leastHeight);
        if (shown->width() < 48) faults << QStringLiteral("%1 px wide (least 48)").arg(shown->width());
        // A field is judged by its font, since it may be empty and paint no text at all.
        if (field) {
            if (pixelSizeOf(control->font()) < kTvText - 0.5)
                faults << QStringLiteral("text %1 px (least 18)").arg(pixelSizeOf(control->font()));
        } else {
            // The walk starts at the control itself, with a clip so large that it cuts nothing;
            // text sizes are wanted here, wherever the control is scrolled.
            Walk walk{control->window()};
            walk.paint(control, QRectF(-1e6, -1e6, 2e6, 2e6));
            for (const PaintedText &t : walk.texts) {
                // Emoji and glyph marks are pictures, not labels.
                if (t.text.trimmed().isEmpty() || !t.text.contains(QRegularExpression(QStringLiteral("\\w")))) continue;
                if (pixelSizeOf(t.font) < kTvText - 0.5) {
                    faults << QStringLiteral("\"%1\" at %2 px (least 18)").arg(t.text.left(30)).arg(pixelSizeOf(t.font));
                    // One text that is too small is enough for this control's line.
                    break;
                }
            }
        }
        if (!faults.isEmpty()) out << describe(control) + QStringLiteral(": ") + faults.join(QStringLiteral(", "));
    }
    return out;
}

}  // namespace qorv::test
