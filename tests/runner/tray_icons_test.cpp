// The tray and window icons paint each size when it is asked for. What they show must stay what a
// set of pixmaps painted up front showed: the same sizes offered, the same pixels at those sizes,
// the same scaled-down pixels in between, the same derived looks for other modes and the same
// pixmaps for high-resolution screens.
#include <gtest/gtest.h>

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "runner/tray_icons.h"

using namespace qorv::runner;

namespace {

// The icons as they were: every size painted into a plain QIcon.
QIcon upFrontTrayIcon(int iconId) {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 256})
        icon.addPixmap(QPixmap::fromImage(paintRouteGlyph(glyphOf(iconId), iconId % 2 == 0, size)));
    return icon;
}

QImage painted(const QIcon &icon, QSize size, QIcon::Mode mode) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    icon.paint(&p, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode);
    p.end();
    return image;
}

void expectSameIcon(const QIcon &expected, const QIcon &actual, const char *what) {
    EXPECT_EQ(actual.availableSizes(), expected.availableSizes()) << what;
    EXPECT_EQ(actual.availableSizes(QIcon::Disabled), expected.availableSizes(QIcon::Disabled)) << what;
    const QSize asked[] = {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64},
                           {100, 100}, {128, 128}, {256, 256}, {300, 300}, {40, 24}};
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        for (QSize size : asked) {
            const QString at = QStringLiteral("%1 %2x%3 mode %4").arg(what).arg(size.width()).arg(size.height()).arg(mode);
            EXPECT_EQ(actual.actualSize(size, mode), expected.actualSize(size, mode)) << at.toStdString();
            const QImage want = expected.pixmap(size, mode).toImage();
            const QImage got = actual.pixmap(size, mode).toImage();
            EXPECT_EQ(got.size(), want.size()) << at.toStdString();
            EXPECT_TRUE(got == want) << at.toStdString();
            // At 150 % and 200 % the icon serves the larger pixmap a high-resolution screen needs.
            for (qreal dpr : {1.5, 2.0}) {
                const QPixmap wantHigh = expected.pixmap(size, dpr, mode);
                const QPixmap gotHigh = actual.pixmap(size, dpr, mode);
                EXPECT_EQ(gotHigh.devicePixelRatio(), wantHigh.devicePixelRatio()) << at.toStdString() << " at " << dpr;
                EXPECT_TRUE(gotHigh.toImage() == wantHigh.toImage()) << at.toStdString() << " at " << dpr;
            }
            EXPECT_TRUE(painted(actual, size, mode) == painted(expected, size, mode)) << at.toStdString();
        }
    }
}

}  // namespace

TEST(TrayIcons, PaintedOnDemandShowWhatUpFrontPixmapsShowed) {
    for (int id = 201; id <= 208; ++id) {
        const std::string what = "tray icon " + std::to_string(id);
        expectSameIcon(upFrontTrayIcon(id), trayIcon(id), what.c_str());
    }
    expectSameIcon(QIcon(QPixmap::fromImage(paintAppIcon())), appIcon(), "app icon");
    // The ids differ in what they show, so the comparison above can tell them apart.
    EXPECT_FALSE(trayIcon(201).pixmap(32).toImage() == trayIcon(205).pixmap(32).toImage());
    EXPECT_FALSE(trayIcon(201).pixmap(32).toImage() == trayIcon(202).pixmap(32).toImage());
}
