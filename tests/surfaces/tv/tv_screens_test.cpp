// The TV screens: the first-run view's card by screen size (QR box, numbered lines, PIN), the
// QR codes read back by zxing from grabs of the views, the pairing card's states, the home page
// body over a real controller with faked collaborators (modes, toggle by remote, side panel by
// state and width), the language list, the no-access view; and screenshots of each screen at
// 1920 × 1080 (and 1280 × 720), light and dark, en/ar/hi, in <build>/screens/tv.
#define ZX_USE_UTF8 1
#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QRegularExpression>

#include <ZXing/ReadBarcode.h>

#include "app/connection/controller/home_controller.h"
#include "app/home/home_dialogs.h"
#include "app/l10n/language_choice.h"
#include "app/screens/no_access.h"
#include "app/surfaces/tv/tv_blocks.h"
#include "app/surfaces/tv/tv_home.h"
#include "app/surfaces/tv/tv_language.h"
#include "app/surfaces/tv/tv_onboarding.h"
#include "app/surfaces/tv/tv_surface.h"
#include "app/widgets/buttons.h"
#include "app/widgets/connection_switch.h"
#include "app/widgets/label.h"
#include "app/widgets/list_row.h"
#include "app/widgets/panel.h"
#include "app/widgets/traffic_panel.h"
#include "app/widgets/tv_focus.h"
#include "controller/controller_test_util.h"
#include "support/controller_fakes/controller_harness.h"
#include "tv_home_fixture.h"
#include "tv_test_support.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

// QStringLiteral joins its prefix to the argument, so the build has to define QORV_SCREENS_DIR as
// a quoted string literal, not as a bare path.
const QString kDir = QStringLiteral(QORV_SCREENS_DIR);

// Reads the QR code in a grab through its 8-bit luminance, as that is the pixel format handed to
// ZXing. Gives nullopt when no valid code is found, so callers check the optional or supply a
// fallback before comparing text.
std::optional<std::string> decode(const QImage &grab) {
    const QImage gray = grab.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // ImageView only points at the pixels, so gray has to live until ReadBarcode returns. The
    // stride is passed because QImage pads each scan line to a multiple of four bytes: a row 233
    // pixels wide takes 236 bytes, and reading it as 233 would shear the code.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const auto result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

// Looks through the whole subtree by object name and type. The result is null when either does not
// match, and the tests dereference it directly, so renaming a label in a view means renaming it
// here as well.
Label *label(QWidget *root, const char *name) { return root->findChild<Label *>(QString::fromLatin1(name)); }

// Writes one PNG into kDir, creating the folder on first use. ASSERT_TRUE needs a function
// returning void and leaves only this function: a failed save marks the test as failed, while the
// caller goes on to its next picture.
void save(QWidget *w, const QString &name) {
    TvRoot::pump();
    QDir().mkpath(kDir);
    ASSERT_TRUE(w->grab().save(kDir + u'/' + name + u".png"_s)) << name.toStdString();
}

// Pins each step on both sides of its limit, so that moving a limit by one pixel fails here. For
// example 650 still gives the 220 code and 649 drops to 160; 900 has the side panel and 899 has
// not.
TEST(TvBreakpoints, Steps) {
    EXPECT_EQ(TvBreakpoints::pairingQrSize(1080), 220);
    EXPECT_EQ(TvBreakpoints::pairingQrSize(650), 220);
    EXPECT_EQ(TvBreakpoints::pairingQrSize(649), 160);
    EXPECT_EQ(TvBreakpoints::pairingQrSize(500), 160);
    EXPECT_EQ(TvBreakpoints::pairingQrSize(499), 112);
    EXPECT_EQ(TvBreakpoints::noAccessQrSize(500), 180);
    EXPECT_EQ(TvBreakpoints::noAccessQrSize(499), 112);
    EXPECT_FALSE(TvBreakpoints::wide(799));
    EXPECT_TRUE(TvBreakpoints::wide(800));
    EXPECT_EQ(TvBreakpoints::horizontalInset(800), 64);
    EXPECT_EQ(TvBreakpoints::horizontalInset(799), 32);
    EXPECT_EQ(TvBreakpoints::verticalInset(500), 44);
    EXPECT_EQ(TvBreakpoints::verticalInset(499), 20);
    EXPECT_FALSE(TvBreakpoints::sidePanel(899));
    EXPECT_TRUE(TvBreakpoints::sidePanel(900));
}

// Checks that neighbouring dark modules meet on the same pixel when a module is not a whole number
// of pixels wide. The code is drawn with four empty modules on each side, which is the 8 added to
// the count when the module size m is worked out.
TEST(TvQr, ModulesTileWithoutGapsAtFractionalSizes) {
    const QrImage image = QrImage::encode(u"http://192.168.1.20:41234?pin=123456"_s);
    // The smallest QR code has 21 modules a side. Without this check a failed encode with a count
    // of 0 would skip both loops and the test would pass with nothing compared.
    ASSERT_GT(image.count, 20);
    for (int side : {112, 160, 180, 220, 233}) {
        const auto rects = TvQrView::moduleRects(image, side);
        // Two dark neighbours in a row share an edge: no gap, no overlap.
        const double m = double(side) / (image.count + 8);
        // Every pair of dark neighbours is looked up, so each module needs a rectangle of its own:
        // merging a run into one wide rectangle would lose the inner edges that the test searches
        // for.
        for (int i = 0; i < image.count; ++i) {
            for (int j = 0; j + 1 < image.count; ++j) {
                if (!image.dark(i, j) || !image.dark(i, j + 1)) continue;
                // The shared edge lies after the four quiet modules and the j + 1 modules up to
                // it. With 29 modules at side 160, m is 160 / 37 = 4.32, so module 0 runs from 17
                // to 22 and module 1 from 22 to 26: widths of 5 and 4, but one common edge.
                const int edge = int(std::lround((j + 5) * m));
                bool left = false, right = false;
                for (const QRect &r : rects) {
                    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get
                    // the edge. The top is compared too, so that a rectangle from another row
                    // cannot stand in for the one wanted.
                    left |= r.right() + 1 == edge && r.top() == int(std::lround((i + 4) * m));
                    right |= r.left() == edge && r.top() == int(std::lround((i + 4) * m));
                }
                ASSERT_TRUE(left && right) << side;
            }
        }
    }
}

// The middle size: the code is 160 px and the numbered steps still fit in the card, which leaves
// the column's body text free to say what the user needs.
TEST(TvOnboarding, CardAt1280x720) {
    TvRoot tv(QSize(1280, 720));
    auto *view = tv.show(new TvOnboardingView({.pairing = loopbackPairing(&tv.clock)}, tv.root.get()));
    // An assertion that stops the test, since the server's address is dereferenced further down.
    ASSERT_TRUE(view->server()->listening());
    EXPECT_EQ(view->findChild<QWidget *>(u"tv-qr"_s)->size(), QSize(160, 160));
    EXPECT_TRUE(label(view, "tv-pairing-step1")->isVisible());
    EXPECT_EQ(label(view, "tv-pairing-step1")->text(), u"1  Scan with a phone on the same network."_s);
    // U+2066 and U+2069 isolate the line as left-to-right text, so the number and the address keep
    // their order inside a right-to-left layout.
    EXPECT_EQ(label(view, "tv-pairing-address")->text(), u"\u20662  "_s + *view->server()->address() + u"\u2069"_s);
    const QString pin = label(view, "tv-pairing-pin")->text();
    EXPECT_TRUE(QRegularExpression(u"^PIN: \\d{3} \\d{3}$"_s).match(pin).hasMatch()) << pin.toStdString();
    // The six digits are shown in two groups of three, so a pin of 123456 reads "PIN: 123 456";
    // the server itself keeps it without the space.
    EXPECT_EQ(pin, u"PIN: "_s + view->server()->pin().left(3) + u' ' + view->server()->pin().mid(3));
    EXPECT_EQ(label(view, "tv-onboarding-body")->text(), u"You’ll need your QORV access QR code or link."_s);
    // The remote starts on "Enter manually".
    EXPECT_TRUE(waitUntil([] { return QApplication::focusWidget() &&
                                      QApplication::focusWidget()->objectName() == u"onboarding-type-link"_s; }));
}

// At 480 px of height the code drops to its smallest size and the first step leaves the card. The
// column's body label carries that step instead of its usual sentence, so the instruction is still
// on the screen.
TEST(TvOnboarding, ShortScreenMovesTheInstructionsToTheColumn) {
    TvRoot tv(QSize(1280, 480));
    auto *view = tv.show(new TvOnboardingView({.pairing = loopbackPairing(&tv.clock)}, tv.root.get()));
    EXPECT_EQ(view->findChild<QWidget *>(u"tv-qr"_s)->size(), QSize(112, 112));
    EXPECT_FALSE(label(view, "tv-pairing-step1")->isVisible());
    EXPECT_EQ(label(view, "tv-onboarding-body")->text(), u"1  Scan with a phone on the same network."_s);
}

// Runs each language at each height, because the length of the translated text decides whether the
// card and the column need to scroll. Both areas are checked first, then the buttons are walked
// with the remote.
TEST(TvOnboarding, ShortScreensScrollToEveryControlInEveryLanguage) {
    for (const QString &lang : {u"en"_s, u"de"_s, u"ru"_s, u"ar"_s, u"hi"_s}) {
        for (QSize size : {QSize(1280, 480), QSize(1280, 720), QSize(1920, 1080)}) {
            const std::string at = lang.toStdString() + " " + std::to_string(size.height());
            TvRoot tv(size, lang);
            auto *view = tv.show(new TvOnboardingView({.pairing = loopbackPairing(&tv.clock)}, tv.root.get()));
            // The card shows all it holds, or scrolls; the row stays on the screen.
            auto *card = view->findChild<QScrollArea *>(u"tv-pairing-card-scroll"_s);
            auto *column = view->findChild<QScrollArea *>(u"tv-instructions-scroll"_s);
            for (QScrollArea *area : {card, column}) {
                ASSERT_NE(area, nullptr);
                // Brought into the root's coordinates, so the check also catches an area that its
                // parent has pushed past the edge of the screen.
                const QRect onScreen(area->mapTo(tv.root.get(), QPoint(0, 0)), area->size());
                EXPECT_TRUE(tv.root->rect().contains(onScreen)) << at;
                // With no scroll bar shown, content taller than the viewport would be cut off with
                // no sign that there is more, so in that case it has to fit.
                if (!area->verticalScrollBar()->isVisible()) {
                    EXPECT_LE(area->widget()->height(), area->viewport()->height()) << at;
                }
            }
            // Full HD has room for everything in all five languages; a scroll bar here means that
            // a text or a margin has grown too much.
            if (size.height() == 1080) {
                EXPECT_FALSE(card->verticalScrollBar()->isVisible()) << at;
                EXPECT_FALSE(column->verticalScrollBar()->isVisible()) << at;
            }
            // Each button, reached with the remote, is scrolled fully into view.
            ASSERT_TRUE(waitUntil([] { return TvRoot::focusedNode() == u"onboarding-type-link"_s; })) << at;
            // The list follows the focus order from top to bottom. The first button already has
            // the focus and takes no key press; each later one is exactly one Down away, so a
            // control placed between them breaks the test.
            for (const char *key : {"onboarding-type-link", "onboarding-paste", "onboarding-no-access"}) {
                if (TvRoot::focusedNode() != QLatin1String(key)) TvRoot::press(Qt::Key_Down);
                ASSERT_EQ(TvRoot::focusedNode(), QLatin1String(key)) << at;
                QWidget *focused = QApplication::focusWidget();
                // Measured against the column's viewport, not its content: a focused button that
                // lies below the visible part would come out beyond the viewport's rectangle.
                const QRect inViewport(focused->mapTo(column->viewport(), QPoint(0, 0)), focused->size());
                EXPECT_TRUE(column->viewport()->rect().contains(inViewport)) << at << " " << key;
            }
        }
    }
}

TEST(TvIconButton, GlyphsArePaintedWithoutAFont) {
    // An empty label leaves only the icon: it is drawn, not looked up in a font.
    for (TvGlyph glyph : {TvGlyph::keyboard, TvGlyph::paste}) {
        TvRoot tv(QSize(400, 200));
        auto *button = new TvIconButton({.glyph = glyph}, tv.root.get());
        button->resize(200, 56);
        tv.root->show();
        TvRoot::pump();
        // The button has no text, so pixels in the text colour can only come from the glyph.
        const QImage grab = button->grab().toImage();
        const QColor text = UiContext::of(button).palette().text;
        // Counts the pixels whose lightness is within 40 of the text colour's, which lets
        // antialiased edges in. The limit of 30 only tells a drawn glyph from a blank button; it
        // does not check the shape.
        int ink = 0;
        for (int y = 0; y < grab.height(); ++y)
            for (int x = 0; x < grab.width(); ++x)
                ink += std::abs(grab.pixelColor(x, y).lightness() - text.lightness()) < 40;
        EXPECT_GT(ink, 30) << int(glyph);
    }
    TvRoot tv(QSize(1280, 720));
    auto *view = tv.show(new TvOnboardingView({.pairing = loopbackPairing(&tv.clock)}, tv.root.get()));
    // The onboarding view is then checked to ask for these glyphs, with the filled style on the
    // manual entry button.
    EXPECT_EQ(view->findChild<TvIconButton *>(u"onboarding-type-link"_s)->look().glyph, TvGlyph::keyboard);
    EXPECT_EQ(view->findChild<TvIconButton *>(u"onboarding-type-link"_s)->kind(), PaintedButton::Kind::filled);
    EXPECT_EQ(view->findChild<TvIconButton *>(u"onboarding-paste"_s)->look().glyph, TvGlyph::paste);
    EXPECT_EQ(view->findChild<TvIconButton *>(u"onboarding-paste"_s)->accessibleName(), u"Paste link"_s);
}

// Decodes what is really painted, so it covers module rounding, quiet zone and contrast together.
// The smallest box matters most, as there each module gets the fewest pixels.
TEST(TvOnboarding, QrDecodesToTheServersAddressAtEverySize) {
    // The box is sized by the space below the top row: 112, 160 and 220 px.
    for (auto [height, side] : {std::pair{480, 112}, std::pair{720, 160}, std::pair{1080, 220}}) {
        TvRoot tv(QSize(1280, height));
        auto *view = tv.show(new TvOnboardingView({.pairing = loopbackPairing(&tv.clock)}, tv.root.get()));
        QWidget *box = view->findChild<QWidget *>(u"tv-qr"_s);
        ASSERT_EQ(box->width(), side);
        const auto text = decode(box->grab().toImage());
        // Stops here if nothing was decoded, because the next line dereferences the result.
        ASSERT_TRUE(text) << height;
        EXPECT_EQ(QString::fromStdString(*text), *view->server()->qrUri()) << height;
        EXPECT_TRUE(view->server()->qrUri()->contains(u"?pin="_s + view->server()->pin()));
    }
}

// Goes through the two states in which the card has no code to offer, then gets a new code using
// only the remote.
TEST(TvOnboarding, NoNetworkThenExpiryThenRefreshByRemote) {
    {
        // The block destroys this root and its view before the second root is made, so the two
        // never compete for the keyboard focus.
        TvRoot tv(QSize(1280, 720));
        auto *view = tv.show(new TvOnboardingView({.pairing = loopbackPairing(&tv.clock, false)}, tv.root.get()));
        // The message takes the place of the address in step 2. The PIN and the code are hidden as
        // there is no address to reach, and the refresh button is left as the way to try again.
        EXPECT_EQ(label(view, "tv-pairing-address")->text(), u"\u20662  Connect to Wi-Fi or Ethernet\u2069"_s);
        EXPECT_FALSE(label(view, "tv-pairing-pin")->isVisible());
        EXPECT_TRUE(view->findChild<QWidget *>(u"tv-refresh-code"_s)->isVisible());
        EXPECT_FALSE(view->qr()->isVisible());
    }
    TvRoot tv(QSize(1280, 720));
    auto *view = tv.show(new TvOnboardingView({.pairing = loopbackPairing(&tv.clock)}, tv.root.get()));
    // Kept before the expiry, because refreshing replaces the server's pin and the two are
    // compared at the end.
    const QString firstPin = view->server()->pin();
    // The view runs on the test's own clock, so the ten minutes until the code expires pass at
    // once.
    tv.clock.advance(std::chrono::seconds(600));
    TvRoot::pump();
    EXPECT_FALSE(view->server()->listening());
    EXPECT_EQ(label(view, "tv-pairing-address")->text(), u"\u20662  Pairing code expired\u2069"_s);
    auto *refresh = view->findChild<QWidget *>(u"tv-refresh-code"_s);
    ASSERT_TRUE(refresh->isVisible());
    // Reached with the remote from "Enter manually": left into the card, then select.
    view->findChild<QWidget *>(u"onboarding-type-link"_s)->setFocus();
    TvRoot::press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), refresh);
    TvRoot::press(Qt::Key_Return);
    // One press both restarts the listener and changes the pin, so a code read before the expiry
    // is of no use after it.
    EXPECT_TRUE(view->server()->listening());
    EXPECT_NE(view->server()->pin(), firstPin);
    EXPECT_TRUE(label(view, "tv-pairing-pin")->isVisible());
}

TEST(TvOnboarding, EveryControlIsReachableWithTheDpad) {
    TvRoot tv;
    auto *view = tv.show(new TvOnboardingView({.pairing = loopbackPairing(&tv.clock)}, tv.root.get()));
    // Waits for the starting focus, since the key presses below are counted from that button.
    ASSERT_TRUE(waitUntil([] { return TvRoot::focusedNode() == u"onboarding-type-link"_s; }));
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(TvRoot::focusedNode(), u"onboarding-paste"_s);
    TvRoot::press(Qt::Key_Down);
    EXPECT_EQ(TvRoot::focusedNode(), u"onboarding-no-access"_s);
    // Three steps up from the last control: paste, manual entry, then the settings button above
    // the column.
    TvRoot::press(Qt::Key_Up);
    TvRoot::press(Qt::Key_Up);
    TvRoot::press(Qt::Key_Up);
    EXPECT_EQ(TvRoot::focusedNode(), u"onboarding-settings"_s);
    (void)view;
}

// The two buttons do not open a link; they choose which one the code shows. The test reads the
// painted code before and after, so a switch that changed only the flag or the label would fail.
TEST(TvNoAccess, ButtonsSwitchTheCode) {
    TvRoot tv;
    auto *view = tv.show(new TvNoAccessView(TvNoAccessLinks::builtIn(), tv.root.get()));
    // A code that cannot be read becomes an empty string, so the comparison fails with a message
    // and no empty optional is dereferenced.
    auto read = [&] { return QString::fromStdString(decode(view->qr()->grab().toImage()).value_or("")); };
    EXPECT_EQ(view->qr()->size(), QSize(180, 180));
    EXPECT_EQ(view->findChild<QWidget *>(u"openBot"_s)->width(), view->findChild<QWidget *>(u"openSite"_s)->width());
    EXPECT_EQ(read(), TvNoAccessLinks::builtIn().bot.toString());
    EXPECT_EQ(view->qr()->accessibleName(), TvNoAccessLinks::builtIn().bot.toString());
    ASSERT_TRUE(waitUntil([] { return TvRoot::focusedNode() == u"openBot"_s; }));
    TvRoot::press(Qt::Key_Right);
    EXPECT_EQ(TvRoot::focusedNode(), u"openSite"_s);
    TvRoot::press(Qt::Key_Return);
    EXPECT_TRUE(view->showSite());
    EXPECT_EQ(read(), TvNoAccessLinks::builtIn().site.toString());
    // The label beside the code leaves out the scheme to keep the line short, while the code
    // itself holds the full link.
    EXPECT_FALSE(label(view, "tv-no-access-link")->text().contains(u"://"_s));
    EXPECT_TRUE(TvNoAccessLinks::builtIn().site.toString().endsWith(u"#faq"_s));
}

// The preferences come back as a null pointer, so no stored choice can explain the check mark: it
// has to follow the Hindi that the root was built with.
TEST(TvLanguage, ChecksTheShownLanguageAndFocusesIt) {
    TvRoot tv(QSize(460, 1000), u"hi"_s);
    DesktopLocale choice(u"tvLocale"_s, []() -> Task<std::shared_ptr<Preferences>> { co_return std::shared_ptr<Preferences>(); });
    tv.show(new TvLanguagePage(&choice, tv.root.get()));
    auto *hi = tv.root->findChild<ListRow *>(u"tv-language-hi"_s);
    ASSERT_NE(hi, nullptr);
    EXPECT_EQ(hi->props().trailing, Glyph::check);
    EXPECT_EQ(tv.root->findChild<ListRow *>(u"tv-language-en"_s)->props().trailing, Glyph::none);
    // Counts every ListRow under the root, so a language added to or taken from the list needs a
    // new number here.
    EXPECT_EQ(tv.root->findChildren<ListRow *>().size(), 20);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == hi; }));
}

// ---- the home page's TV body over the controller

TEST(TvHome, ModesFollowTheStoredLink) {
    // Without a stored link the page is in its enrollment mode and holds the onboarding view.
    TvHomeFixture f;
    f.start(false);
    EXPECT_EQ(f.home->mode(), u"enrollment"_s);
    EXPECT_NE(f.home->findChild<TvOnboardingView *>(), nullptr);

    TvHomeFixture g;
    g.start(true);
    EXPECT_EQ(g.home->mode(), u"connection"_s);
    ASSERT_TRUE(waitUntil([] { return TvRoot::focusedNode() == u"tv-toggle"_s; }));
    // Select on the toggle connects.
    TvRoot::press(Qt::Key_Return);
    // Lets the controller work through the key press before its phase is read; the core must have
    // been started exactly once.
    g.h.settle();
    EXPECT_EQ(g.h.home().currentPhase(), Phase::connecting);
    EXPECT_EQ(g.h.core->callCount("start"), 1);
    TvRoot::pump();
    // The label joins the status and what select would do next, which while connecting is to
    // cancel.
    EXPECT_TRUE(g.home->findChild<ConnectionSwitch *>(u"connect-toggle"_s)->props().accessibleLabel.endsWith(u"Cancel"_s));
    // The status's own ellipsis ends its sentence: no second stop.
    EXPECT_EQ(g.home->findChild<ConnectionSwitch *>(u"connect-toggle"_s)->props().accessibleLabel, u"Connecting… Cancel"_s);
}

// Emits the server's signal directly, so the test covers the way from the view to the stored link
// without an HTTP request.
TEST(TvHome, APairedLinkIsImportedAndTheHomeSurfaceFollows) {
    TvHomeFixture f;
    f.start(false);
    auto *view = f.home->findChild<TvOnboardingView *>();
    ASSERT_NE(view, nullptr);
    // What the server hands over after its 200 reaches the controller's import.
    emit view->server()->linkSubmitted(ControllerHarness::link());
    // The import does not finish within the signal, so each round of waiting settles the
    // controller again before looking at the stored link.
    ASSERT_TRUE(waitUntil([&] {
        f.h.settle();
        return f.h.home().storedLink() == ControllerHarness::link();
    }));
    TvRoot::pump();
    EXPECT_EQ(f.home->mode(), u"connection"_s);
    EXPECT_NE(f.home->findChild<TvHomeSurface *>(), nullptr);
}

// 880 is below the 900 step for the side panel, so there the traffic never appears. The summary
// line is shown at both widths, and being connected is needed as well: the panel is absent at
// first even at 1920.
TEST(TvHome, SidePanelOnlyWhileConnectedAndWide) {
    for (int width : {1920, 880}) {
        TvHomeFixture f;
        f.start(true, QSize(width, 1080));
        auto *surface = f.home->findChild<TvHomeSurface *>();
        ASSERT_NE(surface, nullptr);
        EXPECT_FALSE(surface->sidePanelShown());
        f.connected();
        EXPECT_EQ(surface->sidePanelShown(), width == 1920) << width;
        auto *summary = f.home->findChild<QWidget *>(u"tv-session-summary"_s);
        EXPECT_TRUE(summary->isVisible());
        // Each part sits in its own U+2068 isolate, so an address or a time cannot reorder its
        // neighbours in a right-to-left language. The no-break space keeps the number and its unit
        // on one line.
        EXPECT_EQ(summary->findChild<Label *>()->text(), u"\u2068203.0.113.7\u2069 · \u206842\u00a0ms\u2069 · \u206801:02:05\u2069"_s);
    }
}

// Checks that the panel shows the controller's figures unchanged and that its layout follows the
// screen. Each reading gets half of 90% of the width after a gap of 48: (1728 - 48) / 2 = 840. The
// chart's top is 15% above the largest sample, 3'565'000 for 3'100'000.
TEST(TvHome, SidePanelShowsTheControllersTraffic) {
    TvHomeFixture f;
    f.start(true);
    f.connected();
    auto *panel = f.home->findChild<SpeedPanel *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The first figure is the upload and the second the download, as the two readings below show.
    f.stats(250'000, 3'100'000);
    const HomeController &c = f.h.home();
    // Makes sure there is a history at all, since two empty lists would also compare equal.
    ASSERT_EQ(c.currentSpeedHistory().down.size(), 2u);
    EXPECT_EQ(panel->props().downloadHistory, c.currentSpeedHistory().down);
    EXPECT_EQ(panel->props().uploadHistory, c.currentSpeedHistory().up);
    EXPECT_EQ(panel->props().sampleCount, c.currentSampleCount());
    EXPECT_TRUE(panel->props().traffic);
    EXPECT_EQ(panel->downloadReading()->props().value, 3'100'000);
    EXPECT_EQ(panel->uploadReading()->props().value, 250'000);
    // The chart scales to the largest sample it holds.
    EXPECT_DOUBLE_EQ(panel->chart()->ceiling(), 3'100'000 * 1.15);
    // Balanced halves of the screen beside the toggle, in the landscape chart metrics.
    EXPECT_DOUBLE_EQ(panel->props().readingWidth, (1920 * 0.9 - 48) / 2);
    EXPECT_EQ(panel->props().chartHeight, 132);
    EXPECT_TRUE(panel->props().balanced);

    // The delay shows while the path data is fresh, then a dash.
    auto *summary = f.home->findChild<QWidget *>(u"tv-session-summary"_s)->findChild<Label *>();
    EXPECT_TRUE(summary->text().contains(u"42\u00a0ms"_s)) << summary->text().toStdString();
    // Six seconds without new data are enough for the path to count as stale; the session stays
    // connected and only the delay is withdrawn.
    f.h.advance(std::chrono::seconds(6));
    TvRoot::pump();
    EXPECT_FALSE(c.isPathFresh());
    EXPECT_FALSE(summary->text().contains(u"ms"_s)) << summary->text().toStdString();
}

// Tests the text functions alone, with a fixed now, so the durations are exact. 3'725'000 ms is 1
// h, 2 min and 5 s, shown as 01:02:05.
TEST(TvSummary, DashesForWhatIsNotKnown) {
    const auto l10n = l10nDelegate().load(u"en"_s);
    const std::int64_t now = 1'700'000'000'000;
    EXPECT_EQ(tvSessionSummary(*l10n, std::nullopt, CoreStats::empty(), true,
                               WallTime(std::chrono::milliseconds(now - 3'725'000)), now),
              u"— · — · 01:02:05"_s);
    // With neither a start in the statistics nor a connect time there is nothing to count from, so
    // the duration is a dash and not zero.
    EXPECT_EQ(tvSessionSummary(*l10n, std::nullopt, CoreStats::empty(), true, std::nullopt, now), u"— · — · —"_s);
    // The statistics' own start wins over the connect time; hours do not wrap at a day.
    CoreStats started = CoreStats::empty();
    // 27 hours, 3 minutes and 9 seconds ago, against a connect time one second ago: using the
    // wrong one would show 00:00:01, and wrapping at a day would show 03:03:09.
    started.startedAt = WallTime(std::chrono::milliseconds(now - (27 * 3600 + 3 * 60 + 9) * 1000));
    EXPECT_EQ(tvSessionSummary(*l10n, ExitInfo{u"203.0.113.9"_s}, started, true,
                               WallTime(std::chrono::milliseconds(now - 1000)), now),
              u"203.0.113.9 · — · 27:03:09"_s);
    // The selected path's delay: only fresh and measured (0 ms counts when it was checked).
    struct Case {
        std::int64_t delay, checkedAt;
        bool fresh;
        QString shown;
    };
    // A delay of 0 can mean either measured or never measured, and checkedAt tells them apart: 0
    // with a check at 7 shows 0 ms, 0 without one shows a dash. A delay of 42 counts even without
    // a check time, but nothing is shown once the data is stale.
    for (const Case &k : {Case{42, 0, true, u"42\u00a0ms"_s}, Case{0, 7, true, u"0\u00a0ms"_s}, Case{0, 0, true, u"—"_s},
                          Case{42, 7, false, u"—"_s}}) {
        CoreStats stats;
        // The selected name has to match the path's own, as the delay is taken from the selected
        // path.
        stats.selected = u"proxy"_s;
        stats.paths = {CorePath{u"proxy"_s, u"vless"_s, k.delay, k.checkedAt}};
        EXPECT_EQ(tvSessionSummaryParts(*l10n, std::nullopt, stats, k.fresh, std::nullopt, now)[1], k.shown)
            << k.delay << " " << k.checkedAt << " " << k.fresh;
    }
}

// ---- screenshots

TEST(TvScreens, Screenshots) {
    const QString languages[] = {u"en"_s, u"de"_s, u"ru"_s, u"ar"_s, u"hi"_s};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QString &lang : languages) {
            const QString suffix = (b == Brightness::dark ? u"dark-"_s : u"light-"_s) + lang;
            for (QSize size : {QSize(1920, 1080), QSize(1280, 720), QSize(1280, 480)}) {
                // Full HD gets no size in its name, the others do: tv-home-idle-dark-ar.png beside
                // tv-home-idle-dark-ar-720.png.
                const QString tag = size.height() == 1080 ? QString() : u"-"_s + QString::number(size.height());
                {
                    TvHomeFixture f;
                    f.start(false, size, lang, b);
                    save(f.tv->root.get(), u"tv-onboarding-"_s + suffix + tag);
                }
                {
                    TvHomeFixture f;
                    f.start(true, size, lang, b);
                    // Waits so that the focus ring is in the picture; the result is not checked,
                    // and a missing focus would only show in the image.
                    waitUntil([] { return TvRoot::focusedNode() == u"tv-toggle"_s; });
                    save(f.tv->root.get(), u"tv-home-idle-"_s + suffix + tag);
                    // The loop after this repeats four upload and five download levels, from
                    // 40'000 to 67'000 and from 900'000 to 1'900'000, so the curves have a visible
                    // shape and come out the same on each run.
                    f.connected();
                    // A minute of traffic in the side chart.
                    for (int i = 0; i < 40; ++i) f.stats(40'000 + 9'000 * (i % 4), 900'000 + 250'000 * (i % 5));
                    save(f.tv->root.get(), u"tv-home-connected-"_s + suffix + tag);
                }
            }
            // The two panel pages in the TV side panel over the home surface.
            auto inPanel = [&](const QString &name, const QString &title, auto makePage) {
                TvHomeFixture f;
                f.start(true, QSize(1920, 1080), lang, b);
                // Started without waiting for its result, which would only come once the panel
                // closes, after the picture is taken.
                spawn(showClientPanel<int>(
                    f.home,
                    [makePage](ClientPanelState &panel) -> QWidget * {
                        return new TvPanelPage(makePage(&panel), {});
                    },
                    title));
                // A graphics effect on the current page is taken as a transition still running,
                // and a grab made then would show a half-finished panel.
                waitUntil([&] { return f.tv->nav->current() && !f.tv->nav->current()->graphicsEffect(); });
                TvRoot::pump();
                save(f.tv->root.get(), name + suffix);
                // Closes the panel while the fixture still exists, so that its pending task can
                // end before the home page is destroyed.
                f.tv->nav->popToFirst();
                TvRoot::pump();
            };
            const auto l10n = l10nDelegate().load(lang);
            inPanel(u"tv-no-access-"_s, l10n->noAccess(), [](QWidget *parent) -> QWidget * {
                return new TvNoAccessView(TvNoAccessLinks::builtIn(), parent);
            });
            // Captured by reference by the page builder below. That holds because inPanel builds,
            // grabs and destroys its page before it returns.
            DesktopLocale choice(u"tvLocale"_s, []() -> Task<std::shared_ptr<Preferences>> {
                co_return std::shared_ptr<Preferences>();
            });
            inPanel(u"tv-language-"_s, l10n->settingsLanguage(), [&choice](QWidget *parent) -> QWidget * {
                return new TvLanguagePage(&choice, parent);
            });
        }
    }
}

}  // namespace

namespace {

// The client panel on a television takes the remote: Back leaves the inner page first, then the
// panel, and the arrows stay inside it.
TEST(TvClientPanel, BackLeavesTheInnerPageThenThePanel) {
    // The builder stores the panel's address in state, which stays null until the panel is built,
    // so the first wait tests the pointer before using it. done becomes ready only when the whole
    // panel closes, which is how the two Back presses are told apart.
    TvRoot tv(QSize(1280, 720));
    QWidget *context = tv.show(new QWidget);
    ClientPanelState *state = nullptr;
    auto done = SharedFuture<std::optional<int>>::fromTask(showClientPanel<int>(
        context,
        [&state](ClientPanelState &panel) -> QWidget * {
            state = &panel;
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            auto *open = new OutlinedButton({.label = u"open"_s, .height = 48});
            open->setObjectName(u"open"_s);
            column->addWidget(open);
            // The panel is the connection's context object, so the lambda holding a reference to
            // it cannot run after the panel is gone.
            QObject::connect(open, &QAbstractButton::clicked, &panel, [&panel] {
                panel.push([](ClientPanelState &) -> QWidget * {
                    auto *inner = new OutlinedButton({.label = u"inner"_s, .height = 48});
                    inner->setObjectName(u"inner"_s);
                    return inner;
                });
            });
            return page;
        },
        u"Panel"_s));
    ASSERT_TRUE(waitUntil([&] { return state && state->findChild<QWidget *>(u"open"_s); }));
    QWidget *open = state->findChild<QWidget *>(u"open"_s);
    // Focus is set by hand here and after each page change, so that the key goes to a widget
    // inside the panel whatever focus the page would take by itself.
    open->setFocus();
    TvRoot::pump();
    TvRoot::press(Qt::Key_Select);
    ASSERT_TRUE(waitUntil([&] { return state->innerPages() == 1; }));
    EXPECT_TRUE(TvPanelFrame::enclosing(state)) << "the panel sits in the remote's frame";
    if (QWidget *inner = state->findChild<QWidget *>(u"inner"_s)) inner->setFocus();
    TvRoot::pump();
    // Escape and the remote's Back key are both tried, one for each level, and both have to act as
    // Back.
    TvRoot::press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return state->innerPages() == 0; }));
    // The first Back may only take away the inner page; a result here would mean that the panel
    // had closed along with it.
    EXPECT_FALSE(done.isReady());
    if (QWidget *again = state->findChild<QWidget *>(u"open"_s)) again->setFocus();
    TvRoot::pump();
    TvRoot::press(Qt::Key_Back);
    // Looks only at the future, since state points to a panel that this key press closes.
    EXPECT_TRUE(waitUntil([&] { return done.isReady(); }));
}

}  // namespace

namespace {

// On a television the no-access panel shows the links as QR codes and the language list is the
// TV language choice.
TEST(TvClientPanel, NoAccessAndLanguageOpenTheirTelevisionPages) {
    // Uses the same entry points as the rest of the app, showNoAccess and openLanguage, and looks
    // for the television page types in the tree, so it covers the choice of page and not the pages
    // themselves.
    TvRoot tv(QSize(1280, 720));
    QWidget *context = tv.show(new QWidget);
    spawn(showNoAccess(context));
    EXPECT_TRUE(waitUntil([&] { return tv.root->findChild<TvNoAccessView *>() != nullptr; }));
    // Takes the first panel away before the second is opened, so that each search runs with a
    // single panel on the stack.
    tv.nav->popToFirst();
    TvRoot::pump();

    auto dialogs = std::make_shared<PageDialogs>(context);
    spawn(dialogs->openLanguage());
    EXPECT_TRUE(waitUntil([&] { return tv.root->findChild<TvLanguagePage *>() != nullptr; }));
    tv.nav->popToFirst();
    TvRoot::pump();
}

}  // namespace
