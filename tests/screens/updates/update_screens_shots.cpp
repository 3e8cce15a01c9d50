// Screenshots of every update screen state for people to look at (never compared with stored
// images): the gate, the version page and the notes panel, light and dark, in en, ar, fa, de, hi and ja.
// Written into <build>/screens/updates.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>

#include "update_states.h"

using namespace qorv;
using namespace qorv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kDir = QStringLiteral(QORV_SCREENS_DIR);

// Panels fade in (real time).
void save(UpdateStates &s, const QString &name) {
    QDeadlineTimer settle(400);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    s.pump();
    QDir().mkpath(kDir);
    ASSERT_TRUE(s.root->grab().save(kDir + u'/' + name + u".png"_s));
}

TEST(UpdateScreenShots, EveryStateInSixLanguagesLightAndDark) {
    for (const char *language : {"en", "ar", "fa", "de", "hi", "ja"}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            for (const UpdateState &state : updateStates()) {
                SCOPED_TRACE(state.name);
                UpdateStates shots(QString::fromLatin1(language), b);
                state.make(shots);
                save(shots, QString::fromLatin1(state.name) + u'-' + QString::fromLatin1(language) +
                           (b == Brightness::light ? u"-light"_s : u"-dark"_s));
            }
        }
    }
}

}  // namespace
