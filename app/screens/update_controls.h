#pragma once
// The painted pieces the update screens need beyond the shared controls: their three icons, the
// notes text (plain, always left to right, clamped to a number of lines with an ellipsis) and the
// action button (filled or text, with the disabled looks of these screens and an optional icon or
// progress ring).
#include <optional>

#include <QAbstractButton>
#include <QWidget>

#include "app/widgets/label.h"

class QVariantAnimation;

namespace qorv {

enum class UpdateIcon { none, download, systemUpdate, refresh, progress };

// A rounded line icon in the box (progress: a ring arc starting at `turn` × 360°).
void drawUpdateIcon(QPainter &painter, const QRectF &box, UpdateIcon icon, const QColor &color, double turn = 0);

// A square icon at its size, in a tone.
class UpdateIconView : public QWidget {
public:
    UpdateIconView(UpdateIcon icon, int size, Tone tone, QWidget *parent = nullptr);
    void setTone(Tone tone);
    Tone tone() const { return tone_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UpdateIcon icon_;
    int size_;
    Tone tone_;
};

// Release notes as text: plain, laid out left to right whatever the locale, at a line height,
// cut after maxLines (0: no limit) with an ellipsis.
class NotesText : public QWidget {
    Q_OBJECT
public:
    struct Props {
        QString text;
        Tone tone = Tone::text;
        double pixelSize = 14;
        double lineHeight = 1.4;
        int maxLines = 0;
        bool centred = false;
        bool operator==(const Props &) const = default;
    };
    explicit NotesText(Props props, QWidget *parent = nullptr);
    void setProps(const Props &props);
    const Props &props() const { return props_; }
    // The text as painted (ellipsis included).
    QString shownText() const;
    int lineCount(int width) const;
    // One line's step in pixels.
    double lineStep() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Laid {
        QStringList lines;
        bool cut = false;
    };
    Laid lay(double width) const;

    Props props_;
};

// The action buttons of the update screens.
class UpdateButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { filled, text };
    // How a disabled filled button looks: the brand at 35 % opacity, or the raised fill.
    enum class DisabledFill { fadedBrand, raised };
    struct Props {
        Kind kind = Kind::filled;
        QString label;
        UpdateIcon icon = UpdateIcon::none;
        int iconSize = 20;
        double pixelSize = 15;
        int weight = 600;
        int height = 48;
        int radius = 14;
        Tone foreground = Tone::onBrand;
        DisabledFill disabledFill = DisabledFill::fadedBrand;
        bool operator==(const Props &) const = default;
    };
    explicit UpdateButton(Props props, QWidget *parent = nullptr);
    ~UpdateButton() override;
    void setProps(const Props &props);
    const Props &props() const { return props_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void syncSpinner();
    Props props_;
    QVariantAnimation *spin_ = nullptr;
};

}  // namespace qorv
