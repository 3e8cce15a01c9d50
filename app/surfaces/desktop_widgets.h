#pragma once
// The small views that give the desktop popup its compact look: the header (status dot, brand,
// settings button), the 28 px icon button, a card of rows and its row, the column of connection
// mark, switch and status, the first-run view and the language list. Stateless: colours come
// from the palette by field name when they paint, texts from the catalogue when they are built
// or the language changes. Keys are object names.
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include "app/widgets/buttons.h"
#include "app/widgets/icons.h"

namespace qorv {

class DesktopLocale;
class Label;
class UpdateWatch;

// The settings sheet's quit: the same "quitApp" action the tray menu gives.
void quitDesktop();

// The child at the top centre, at most 340 px wide; heights pass through.
class DesktopContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 340;
    // Takes ownership of `child`.
    explicit DesktopContent(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return child_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();
    QWidget *child_;
};

// A 28 × 28 icon button with a tooltip and an optional 5 px badge dot; no action disables it.
class DesktopIconButton : public IconButton {
    Q_OBJECT
public:
    struct Props {
        QString label;
        Glyph icon = Glyph::none;
        std::function<void()> action;
        bool badge = false;
        double iconSize = 16;
    };
    explicit DesktopIconButton(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &desktopProps() const { return props_; }

private:
    Props props_;
};

// The popup's top row: a status dot (its colour, else muted), "QORV", and the settings button
// (key "settings"). With an update watcher the button's badge also shows while an update is
// offered, following the watcher without rebuilding anything else.
class DesktopHeader : public QWidget {
    Q_OBJECT
public:
    struct Props {
        std::function<void()> onSettings;
        std::optional<QColor> dotColor;
        bool badge = false;
        UpdateWatch *updateWatch = nullptr;
    };
    // Padding around the 28 px row: the header is laid out at the full popup width.
    static constexpr QMargins kPadding{16, 12, 14, 0};

    explicit DesktopHeader(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return props_; }
    DesktopIconButton *settingsButton() const { return settings_; }
    // The badge shown now.
    bool badgeShown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void sync();
    Props props_;
    Label *brand_;
    DesktopIconButton *settings_;
    QMetaObject::Connection watchConnection_;
};

// A rounded card (raised, border, radius 10) holding its child inset by `insets`.
class DesktopGroup : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `child`.
    DesktopGroup(QWidget *child, QMargins insets = {}, QWidget *parent = nullptr);
    QWidget *child() const { return child_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *child_;
};

// A tappable row: icon, label, optional trailing text (muted, one line, at most 100 px, cut with
// an ellipsis), optional chevron pointing along the reading direction. Danger rows draw the icon
// and the label in the danger colour.
class DesktopRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Props {
        QString label;
        Glyph icon = Glyph::none;
        std::function<void()> onTap;
        std::optional<QString> trailing;
        bool isDanger = false;
        bool chevron = false;
        // A choice among its sibling rows: whether it is the one chosen (said to assistive
        // technology, besides the painted icon).
        std::optional<bool> chosen;
    };
    static constexpr int kTrailingMaxWidth = 100;

    explicit DesktopRow(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return props_; }
    // The trailing text as painted (elided), and its box.
    QString shownTrailing() const;
    QRectF trailingRect() const;
    QRectF chevronRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The next (or previous) row of the same choice, in the order shown.
    DesktopRow *choiceBeside(bool forward) const;

    Props props_;
    bool keyboardFocus_ = false;  // the ring marks focus the keyboard gave
    bool hovered_ = false;
};

// The mark, the switch and the status, stacked: the mark's box is 0.8328125 × markSize high and
// the mark (up to markSize high) stands on its bottom, overflowing upwards; the switch sits in a
// 35 px box shifted by markSize × 5 / 32 − 24 px; then the status. The overflow is drawn inside
// this widget: its geometry starts overflowTop() above the column (see DesktopSurface).
class DesktopConnectionControls : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the three views.
    DesktopConnectionControls(double markSize, QWidget *mark, QWidget *toggle, QWidget *status,
                              QWidget *parent = nullptr);

    double markSize() const { return markSize_; }
    QWidget *mark() const { return mark_; }
    QWidget *toggle() const { return toggle_; }
    QWidget *status() const { return status_; }

    // How far the mark reaches above the column.
    int overflowTop() const;
    // The column's own height for a width (without the overflow).
    int columnHeight(int width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    // Column height plus the overflow: the widget's full height.
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();
    int markBoxHeight() const;
    int markHeight() const;
    int statusHeight(int width) const;

    double markSize_;
    QWidget *mark_;
    QWidget *toggle_;
    QWidget *status_;
};

// The first-run view: the idle mark, "Add connection" (key "status"), the deep-link hint, and
// the paste (key "paste"), manual entry ("manual") and no-access ("noAccess") actions.
class DesktopOnboardingView : public QWidget {
    Q_OBJECT
public:
    struct Props {
        std::function<void()> onPaste;
        std::function<void()> onManual;
        std::function<void()> onNoAccess;
    };
    explicit DesktopOnboardingView(Props props, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    Props props_;
    Label *title_;
    Label *hint_;
    PaintedButton *paste_;
    PaintedButton *manual_;
    PaintedButton *noAccess_;
};

// The desktop language list: "System" (key "language-system") and the 20 languages by native
// name (keys "language-<code>"), the chosen one checked; a tap chooses. Follows the choice.
class DesktopLanguagePage : public QWidget {
    Q_OBJECT
public:
    // None: DesktopLocale::instance().
    explicit DesktopLanguagePage(DesktopLocale *locale = nullptr, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    // The rows are made once and change in place: the row the user chose keeps the focus.
    void refresh();
    QPointer<DesktopLocale> locale_;
    QWidget *column_;
    DesktopRow *system_ = nullptr;
    std::vector<std::pair<QString, DesktopRow *>> rows_;
};

}  // namespace qorv
