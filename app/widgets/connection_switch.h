#pragma once
// The one control that connects and disconnects: a pill-shaped track whose knob slides to the far
// end while the tunnel is connecting or connected. Everything it shows comes from its props; its
// own state is the instant flag (no animation until the next frame after a size change) and the
// focus highlight (keyboard use shows the outline, pointer use hides it).
//
// Keyed "connect-toggle" by the home page; the painted track and knob are "connection-track"
// and "connection-knob" (see trackRect()/knobRect() for tests). Held keys repeat: a held Space
// would otherwise alternate start and stop, so repeats are ignored.
#include <functional>

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include "app/connection/records/connection_records.h"
#include "app/widgets/connection_control_geometry.h"
#include "app/widgets/connection_switch_colors.h"

namespace qorv {

class ControlMotion;
class L10n;

// The switch's name for assistive technology: the status and the action as two sentences, joined
// as the language joins them (switchLabel). A status that already ends a sentence ("Connecting…",
// an error's full stop) gets no second stop, which screen readers would read out.
QString switchAccessibleLabel(const L10n &l10n, const QString &status, const QString &action);

class ConnectionSwitch : public QWidget {
    Q_OBJECT
public:
    struct Props {
        ConnectionControlGeometry geometry;
        Phase phase = Phase::idle;
        // Idle and no error shown: the knob is a ring.
        bool ready = true;
        QString accessibleLabel;
        // None: disabled (disconnecting without a reconnect).
        std::function<void()> toggle;
    };

    explicit ConnectionSwitch(QWidget *parent = nullptr);
    ~ConnectionSwitch() override;

    void setProps(Props props);
    const Props &props() const { return props_; }

    // The outline around the switch is drawn this far outside its box.
    static constexpr int kOutlineMargin = 4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Where the track and knob are painted now (widget coordinates).
    QRectF boxRect() const;
    QRectF trackRect() const;
    QRectF knobRect() const;
    bool highlighted() const { return highlight_; }
    bool instant() const { return instant_; }
    bool checked() const { return props_.phase == Phase::connecting || props_.phase == Phase::connected; }
    bool activate();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    SwitchColors colors() const;
    double knobTarget() const;
    void sync(bool animate);
    void setHighlight(bool on);

    Props props_;
    ControlMotion *motion_;
    QVariantAnimation knob_;
    QVariantAnimation track_;
    bool instant_ = false;
    bool highlight_ = false;
    bool pressed_ = false;
    int sizeGeneration_ = 0;
    bool built_ = false;
};

}  // namespace qorv
