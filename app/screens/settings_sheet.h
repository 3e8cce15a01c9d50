#pragma once
// The settings panel's content: appearance, the access-link actions, the language, help and
// support, the version row, and on the desktop reset and quit. Rows open sub-pages inside the
// panel or close it with a result text for the home page ("manual", "paste", "forget",
// "language", and on a television "requests").
//
//   SettingsSheet::Props props{.hasAccess = true, .theme = choice};
//   props.versionRow = [](QWidget *parent) { return new SettingsVersion(watch, parent); };
//   showClientPanel<QString>(page, [props](ClientPanelState &p) { return new SettingsSheet(props, &p); }, ...);
#include <functional>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "app/ui/theme_choice.h"
#include "app/widgets/icons.h"
#include "app/widgets/panel.h"

class QPainter;

class QVBoxLayout;

namespace qorv {

// A rounded card holding rows.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(int inset = 0, QWidget *parent = nullptr);
    QVBoxLayout *column() const { return column_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *column_;
};

// The settings rows' own icons (the shared glyph set has no such shapes).
enum class SettingsIcon { none, link, language, help, info, trash, logout, paste, keyboard, report, forum, check, globe };
void drawSettingsIcon(QPainter &painter, const QRectF &box, SettingsIcon icon, const QColor &color,
                      Qt::LayoutDirection direction);

// A tappable row: icon, label, an optional trailing value (muted, one line, at most 100 px) and
// an optional chevron; danger rows draw icon and label in the danger colour. The television form
// is a list row: 20 px icon and chevron, an optional muted subtitle under the label, at least
// 36 px tall with 4 px above and below its text.
class SettingsRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Props {
        SettingsIcon icon = SettingsIcon::none;
        QString label;
        QString trailing;
        bool chevron = false;
        bool danger = false;
        double titleSize = 14;
        bool tv = false;
        QString subtitle;
        bool operator==(const Props &) const = default;
    };
    explicit SettingsRow(Props props, QWidget *parent = nullptr);
    const Props &props() const { return props_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double subtitleSize(const UiContext &ui) const;
    Props props_;
};

// The native name of the locale's language (canonical code), or empty when it is not one of the
// supported ones.
QString nativeLanguageName(const QString &localeName);

class SettingsSheet : public QWidget {
    Q_OBJECT
public:
    struct Props {
        bool hasAccess = false;
        QPointer<ThemeChoice> theme;
        // The version row (the update screens provide it); none: the installed version as text.
        std::function<QWidget *(QWidget *parent)> versionRow;
        // The help sub-page's pages; none: the row is left out (report) or disabled (requests).
        PageBuilder reportPage;
        PageBuilder requestsPage;
        // The language page pushed inside the panel.
        PageBuilder languagePage;
        // "Quit QORV": the tray menu's quit road; the panel stays open.
        std::function<void()> quit;
    };
    explicit SettingsSheet(Props props, QWidget *parent = nullptr);

    // The row with the key (object name), or null.
    QAbstractButton *row(const QString &key) const;

signals:
    // A result for the home page; inside a panel it also closes the panel with it.
    void finished(const QString &result);

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void finish(const QString &result);
    void openAccess();
    void openLanguage();
    void openHelp();
    SettingsRow *addRow(QVBoxLayout *column, const QString &key, SettingsRow::Props props, std::function<void()> tap);
    QWidget *versionRow(QWidget *parent);

    Props props_;
    bool tv_ = false;
    QVBoxLayout *layout_;
    QWidget *content_ = nullptr;
};

}  // namespace qorv
