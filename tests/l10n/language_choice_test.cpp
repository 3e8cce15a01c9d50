// The stored language choice, the native names and the resolution of the app locale.
#include <gtest/gtest.h>

#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/l10n/language_choice.h"
#include "app/l10n/lookup.h"
#include "support/run_task.h"
#if QORV_TEST_JSON_PREFERENCES
#include "app/platform/json_file_preferences.h"
#endif

using namespace qorv;
using namespace Qt::StringLiterals;

namespace {

// Preferences in memory: every operation is recorded, may be held until released, may fail.
class FakePreferences : public Preferences {
public:
    // Tests seed and inspect this map directly, so their own access leaves no entry in operations.
    QHash<QString, PreferenceValue> values;
    // Each entry is added on the way in, before any hold or failure, so a write that later throws
    // or is still parked is listed too.
    QStringList operations;
    bool failReads = false;
    bool failWrites = false;
    bool holdWrites = false;
    // Gates of the writes now parked in hold(), in arrival order. Ownership is shared between this
    // list and the waiting coroutine, so a gate outlives its removal from the list.
    std::vector<std::shared_ptr<Completer<>>> held;

    // Reads are never held, so a get can finish while a write is parked and then sees the value
    // from before that write. A missing key gives nullopt, not an error.
    Task<std::optional<PreferenceValue>> get(QString key) override {
        operations << u"get "_s + key;
        if (failReads) throw std::runtime_error("read failed");
        if (auto it = values.constFind(key); it != values.constEnd()) co_return *it;
        co_return std::nullopt;
    }
    Task<> set(QString key, PreferenceValue value) override {
        operations << u"set "_s + key;
        co_await hold();
        // Checked after the hold, so what counts is the flag's value when the write is released,
        // not when it was started. A failed write leaves values untouched.
        if (failWrites) throw std::runtime_error("write failed");
        values.insert(key, value);
    }
    Task<> remove(QString key) override {
        operations << u"remove "_s + key;
        co_await hold();
        if (failWrites) throw std::runtime_error("write failed");
        values.remove(key);
    }
    // Lets every parked write continue. Clear holdWrites first if later writes should pass, since
    // this call does not change the flag.
    void releaseAll() {
        // The list is moved out before any gate completes: a resumed coroutine could start another
        // write and push to held, which would invalidate the iterators of a loop over held itself.
        auto gates = std::move(held);
        held.clear();
        for (auto& gate : gates) gate->complete();
    }

private:
    // The flag is read once, on entry. Clearing holdWrites therefore does not free a write that is
    // already waiting here; only releaseAll() does.
    Task<> hold() {
        if (!holdWrites) co_return;
        auto gate = std::make_shared<Completer<>>();
        held.push_back(gate);
        co_await gate->future();
    }
};

// Every open hands out the same store, so several DesktopLocale objects can share its data. The
// coroutine reads store from the closure, not from its own frame, so the closure has to live until
// the task ends.
DesktopLocale::StoreOpener openerFor(std::shared_ptr<FakePreferences> store) {
    return [store]() -> Task<std::shared_ptr<Preferences>> { co_return store; };
}

// Keeps "no entry" apart from "entry of another type": the first gives nullopt, the second a
// marker text that equals no language code, so a wrongly typed value cannot pass as an absent one.
std::optional<QString> stored(const FakePreferences& store, const QString& key) {
    auto it = store.values.constFind(key);
    if (it == store.values.constEnd()) return std::nullopt;
    if (const QString* text = std::get_if<QString>(&*it)) return *text;
    return u"<not a text>"_s;
}

// A Qt message handler is a plain function pointer and cannot capture, so the messages have to go
// to a global. Clear it before each use.
QStringList g_logged;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { g_logged << msg; }

}  // namespace

TEST(LanguageNames, NativeNamesInTheSupportedOrder) {
    const QStringList expected{u"العربية"_s, u"Deutsch"_s, u"English"_s, u"Español"_s, u"فارسی"_s,
                               u"Français"_s, u"עברית"_s, u"हिन्दी"_s, u"Bahasa Indonesia"_s, u"Italiano"_s,
                               u"日本語"_s, u"한국어"_s, u"Polski"_s, u"Português"_s, u"Русский"_s,
                               u"Türkçe"_s, u"Українська"_s, u"اردو"_s, u"Tiếng Việt"_s, u"中文"_s};
    const auto& names = languageNames();
    // Must stop the test on a mismatch, because the loop below indexes expected by the size of
    // names.
    ASSERT_EQ(names.size(), 20);
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].first, supportedLanguages()[i]);
        EXPECT_EQ(names[i].second, expected[i]);
    }
    EXPECT_EQ(languageName(u"de"), u"Deutsch"_s);
    // The lookup is exact: upper case is not folded, and the old code iw is not mapped to he,
    // although resolveAppLocale() and choose() do map it.
    EXPECT_FALSE(languageName(u"DE"));
    EXPECT_FALSE(languageName(u"iw"));
}

TEST(LanguageNames, RightToLeftLanguages) {
    QStringList rtl;
    for (const QString& code : supportedLanguages()) {
        if (isRightToLeftLanguage(code)) rtl << code;
    }
    EXPECT_EQ(rtl, (QStringList{u"ar"_s, u"fa"_s, u"he"_s, u"ur"_s}));
}

TEST(ResolveAppLocale, FirstSupportedPreferredLanguageWinsElseEnglish) {
    const QStringList supported = supportedLanguages();
    struct Case {
        std::optional<QStringList> preferred;
        QString expected;
    };
    // Each entry is reduced to a language code, and the first supported one wins. For und, xx-YY,
    // pt-BR the first two are passed over and pt-BR gives pt. Old codes are mapped, so in_ID gives
    // id. A malformed code is skipped, not shortened: engl does not become en, which is why fr
    // wins in that row. With nothing usable, including an empty or absent list, the result is en.
    const Case kCases[] = {
        {QStringList{u"und"_s, u"xx-YY"_s, u"pt-BR"_s}, u"pt"_s},
        {QStringList{u"en_US.UTF-8"_s}, u"en"_s},
        {QStringList{u"IW"_s}, u"he"_s},
        {QStringList{u"zh-Hant-TW"_s}, u"zh"_s},
        {QStringList{u"yi"_s}, u"en"_s},
        {QStringList{u"yi"_s, u"de"_s}, u"de"_s},
        {QStringList{u"engl"_s, u"fr"_s}, u"fr"_s},
        {QStringList{u"e1"_s, u"de1"_s, u"ko"_s}, u"ko"_s},
        {QStringList{u" in_ID "_s}, u"id"_s},
        {QStringList{u"ji"_s, u"ru"_s}, u"ru"_s},
        {QStringList{}, u"en"_s},
        {std::nullopt, u"en"_s},
        {QStringList{u"C"_s}, u"en"_s},
        {QStringList{u"POSIX"_s}, u"en"_s},
        {QStringList{u"de\n"_s}, u"de"_s},  // trimmed first
        {QStringList{u"d\u00E9"_s}, u"en"_s},
        {QStringList{u""_s, u"ar-EG"_s}, u"ar"_s},
    };
    for (const auto& c : kCases) {
        // The preferred list is printed on failure, as the compared values alone would not tell
        // which row broke.
        EXPECT_EQ(resolveAppLocale(c.preferred, supported), c.expected)
            << (c.preferred ? c.preferred->join(u',').toStdString() : std::string("none"));
    }
}

TEST(ResolveAppLocale, ReturnsTheSupportedLocaleNotThePreferredOne) {
    // A later supported locale with the same code replaces an earlier one.
    const QStringList supported{u"en"_s, u"pt_PT"_s, u"pt_BR"_s};
    // pt-AO and both Portuguese entries reduce to pt. The answer is the entry as spelled in the
    // supported list, here the last one.
    EXPECT_EQ(resolveAppLocale(QStringList{u"pt-AO"_s}, supported), u"pt_BR"_s);
    EXPECT_EQ(resolveAppLocale(QStringList{u"de"_s}, supported), u"en"_s);
}

TEST(DesktopLocale, LoadAcceptsOnlyAnExactLanguageCode) {
    struct Case {
        std::optional<PreferenceValue> value;
        std::optional<QString> expected;
    };
    // Loading is stricter than choosing: iw is accepted by choose() and becomes he, but as a
    // stored value it counts as no choice. The same goes for other case, a region suffix, a
    // leading space and values that are not text.
    const Case kCases[] = {
        {PreferenceValue(u"de"_s), u"de"_s},
        {PreferenceValue(u"zh"_s), u"zh"_s},
        {PreferenceValue(u"iw"_s), std::nullopt},
        {PreferenceValue(u"EN"_s), std::nullopt},
        {PreferenceValue(u"pt-BR"_s), std::nullopt},
        {PreferenceValue(u"xx"_s), std::nullopt},
        {PreferenceValue(u" de"_s), std::nullopt},
        {PreferenceValue(std::int64_t(5)), std::nullopt},
        {PreferenceValue(true), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : kCases) {
        auto store = std::make_shared<FakePreferences>();
        // The last row leaves the key out altogether.
        if (c.value) store->values.insert(u"desktopLocale"_s, *c.value);
        DesktopLocale choice(u"desktopLocale"_s, openerFor(store));
        test::runTask(choice.load());
        EXPECT_EQ(choice.value(), c.expected);
        EXPECT_EQ(store->operations, QStringList{u"get desktopLocale"_s});  // never writes back
    }
}

TEST(DesktopLocale, LoadFailuresMeanFollowTheSystem) {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of arriving through the task.
    DesktopLocale unopenable(u"desktopLocale"_s, []() -> Task<std::shared_ptr<Preferences>> {
        throw std::runtime_error("cannot open");
        co_return std::shared_ptr<Preferences>();
    });
    test::runTask(unopenable.load());
    EXPECT_FALSE(unopenable.value());

    auto store = std::make_shared<FakePreferences>();
    // A valid value is present, so the empty result below can come only from the failed read.
    store->values.insert(u"desktopLocale"_s, u"de"_s);
    store->failReads = true;
    DesktopLocale unreadable(u"desktopLocale"_s, openerFor(store));
    test::runTask(unreadable.load());
    EXPECT_FALSE(unreadable.value());
}

TEST(DesktopLocale, ChooseTakesEffectBeforeTheStoreIsWritten) {
    auto store = std::make_shared<FakePreferences>();
    store->holdWrites = true;
    DesktopLocale choice(u"desktopLocale"_s, openerFor(store));
    QSignalSpy changed(&choice, &DesktopLocale::changed);

    // The task is started but not waited for: its write parks in hold(), which leaves time to look
    // at the state between the change in memory and the change in the store.
    auto pending = SharedFuture<>::fromTask(choice.choose(u"iw"_s));
    EXPECT_EQ(choice.value(), u"he"_s);  // canonical code, at once
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(pending.isReady());
    EXPECT_FALSE(stored(*store, u"desktopLocale"_s));

    store->holdWrites = false;
    store->releaseAll();
    ASSERT_TRUE(test::waitUntil([&] { return pending.isReady(); }));
    EXPECT_EQ(stored(*store, u"desktopLocale"_s), u"he"_s);

    // Choosing nothing removes the key instead of storing an empty text, and it signals a change
    // like any other choice.
    test::runTask(choice.choose(std::nullopt));
    EXPECT_FALSE(choice.value());
    EXPECT_FALSE(store->values.contains(u"desktopLocale"_s));
    EXPECT_EQ(store->operations.last(), u"remove desktopLocale"_s);
    EXPECT_EQ(changed.count(), 2);
}

TEST(DesktopLocale, TheLastOfQuickChoicesIsStored) {
    auto store = std::make_shared<FakePreferences>();
    // The first open is slow: without serialised writes the older choice would land last.
    auto slowOpen = std::make_shared<Completer<>>();
    int opens = 0;
    DesktopLocale choice(u"desktopLocale"_s, [store, slowOpen, &opens]() -> Task<std::shared_ptr<Preferences>> {
        // Only the first open waits. The counter is captured by reference, so it is declared
        // before choice and outlives it.
        if (opens++ == 0) co_await slowOpen->future();
        co_return store;
    });
    auto first = SharedFuture<>::fromTask(choice.choose(u"de"_s));
    auto second = SharedFuture<>::fromTask(choice.choose(u"fr"_s));
    auto third = SharedFuture<>::fromTask(choice.choose(std::nullopt));
    auto fourth = SharedFuture<>::fromTask(choice.choose(u"ja"_s));
    // Memory already shows the last choice while the first open is still blocked.
    EXPECT_EQ(choice.value(), u"ja"_s);
    slowOpen->complete();
    // Waiting for the fourth task is enough: the writes run in call order, so the three earlier
    // ones must be done by then.
    ASSERT_TRUE(test::waitUntil([&] { return fourth.isReady(); }));
    EXPECT_TRUE(first.isReady() && second.isReady() && third.isReady());
    // No write is skipped or merged, even when a newer choice is already known. The list shows
    // keys only, so the stored value is checked separately.
    EXPECT_EQ(store->operations, (QStringList{u"set desktopLocale"_s, u"set desktopLocale"_s,
                                              u"remove desktopLocale"_s, u"set desktopLocale"_s}));
    EXPECT_EQ(stored(*store, u"desktopLocale"_s), u"ja"_s);
}

TEST(DesktopLocale, FailedStoreIsLoggedAndTheChoiceStays) {
    auto store = std::make_shared<FakePreferences>();
    store->values.insert(u"desktopLocale"_s, u"de"_s);
    store->failWrites = true;
    DesktopLocale choice(u"desktopLocale"_s, openerFor(store));
    g_logged.clear();
    auto previous = qInstallMessageHandler(captureLog);
    // The failure must end inside choose(). The macro also catches anything that escapes, so the
    // handler is restored in either case.
    EXPECT_NO_THROW(test::runTask(choice.choose(u"ko"_s)));
    qInstallMessageHandler(previous);
    EXPECT_EQ(choice.value(), u"ko"_s);
    EXPECT_EQ(stored(*store, u"desktopLocale"_s), u"de"_s);
    // Stops here if nothing was logged, since the next line reads the first entry.
    ASSERT_EQ(g_logged.size(), 1);
    EXPECT_TRUE(g_logged[0].contains(u"desktopLocale"_s));

    // A later store works again.
    store->failWrites = false;
    // Also shows that a failed write does not block the ones queued after it.
    test::runTask(choice.choose(u"ru"_s));
    EXPECT_EQ(stored(*store, u"desktopLocale"_s), u"ru"_s);
}

TEST(DesktopLocale, UnsupportedCodeIsRefusedWithoutChange) {
    auto store = std::make_shared<FakePreferences>();
    DesktopLocale choice(u"desktopLocale"_s, openerFor(store));
    test::runTask(choice.choose(u"de"_s));
    // An explicit choice has no fallback: C and the empty text resolve to en in
    // resolveAppLocale(), but here they throw. The earlier choice stays both in memory and in the
    // store.
    for (const QString& bad : {u"xx"_s, u"yi"_s, u""_s, u"C"_s})
        EXPECT_THROW(test::runTask(choice.choose(bad)), std::invalid_argument) << bad.toStdString();
    EXPECT_EQ(choice.value(), u"de"_s);
    EXPECT_EQ(stored(*store, u"desktopLocale"_s), u"de"_s);
}

TEST(DesktopLocale, ChoiceMadeDuringLoadIsKept) {
    auto store = std::make_shared<FakePreferences>();
    store->values.insert(u"desktopLocale"_s, u"de"_s);
    auto slowOpen = std::make_shared<Completer<>>();
    int opens = 0;
    DesktopLocale choice(u"desktopLocale"_s, [store, slowOpen, &opens]() -> Task<std::shared_ptr<Preferences>> {
        if (opens++ == 0) co_await slowOpen->future();
        co_return store;
    });
    auto loading = SharedFuture<>::fromTask(choice.load());
    // The load took the first, blocked open, and its gate is completed only on the next line. A
    // choose() that queued behind a running load would never finish here.
    test::runTask(choice.choose(u"fr"_s));
    slowOpen->complete();
    ASSERT_TRUE(test::waitUntil([&] { return loading.isReady(); }));
    EXPECT_EQ(choice.value(), u"fr"_s);
}

// The other order: a choice whose write is still held when load begins. The store still holds
// the older value, which must not come back into memory over the newer choice.
TEST(DesktopLocale, LoadDuringAPendingChoiceKeepsTheChoice) {
    auto store = std::make_shared<FakePreferences>();
    store->values.insert(u"desktopLocale"_s, u"de"_s);
    store->holdWrites = true;
    DesktopLocale choice(u"desktopLocale"_s, openerFor(store));
    auto choosing = SharedFuture<>::fromTask(choice.choose(u"fr"_s));
    auto loading = SharedFuture<>::fromTask(choice.load());
    // Reads are not held, so the load completes while the store still says de and the write of fr
    // is parked.
    ASSERT_TRUE(test::waitUntil([&] { return loading.isReady(); }));
    EXPECT_EQ(choice.value(), u"fr"_s);
    store->holdWrites = false;
    store->releaseAll();
    ASSERT_TRUE(test::waitUntil([&] { return choosing.isReady(); }));
    EXPECT_EQ(choice.value(), u"fr"_s);
    EXPECT_EQ(stored(*store, u"desktopLocale"_s), u"fr"_s);
}

TEST(DesktopLocale, DesktopAndTvChoicesAreIndependent) {
    auto store = std::make_shared<FakePreferences>();
    DesktopLocale desktop(u"desktopLocale"_s, openerFor(store));
    DesktopLocale tv(u"tvLocale"_s, openerFor(store));
    test::runTask(desktop.choose(u"de"_s));
    test::runTask(tv.choose(u"ja"_s));
    EXPECT_EQ(stored(*store, u"desktopLocale"_s), u"de"_s);
    EXPECT_EQ(stored(*store, u"tvLocale"_s), u"ja"_s);
    test::runTask(tv.choose(std::nullopt));
    EXPECT_EQ(stored(*store, u"desktopLocale"_s), u"de"_s);
    EXPECT_FALSE(stored(*store, u"tvLocale"_s));

    // New objects start without the choices made above, so their values must come from the store.
    DesktopLocale desktopAgain(u"desktopLocale"_s, openerFor(store));
    DesktopLocale tvAgain(u"tvLocale"_s, openerFor(store));
    test::runTask(desktopAgain.load());
    test::runTask(tvAgain.load());
    EXPECT_EQ(desktopAgain.value(), u"de"_s);
    EXPECT_FALSE(tvAgain.value());
}

TEST(DesktopLocale, ProcessWideInstances) {
    auto store = std::make_shared<FakePreferences>();
    // The opener is set for the whole process, so it has to be in place before the shared
    // instances touch their store.
    DesktopLocale::setStoreOpener(openerFor(store));
    EXPECT_EQ(DesktopLocale::instance().key(), u"desktopLocale"_s);
    EXPECT_EQ(DesktopLocale::tv().key(), u"tvLocale"_s);
    EXPECT_EQ(&DesktopLocale::instance(), &DesktopLocale::instance());
    EXPECT_NE(&DesktopLocale::instance(), &DesktopLocale::tv());
    test::runTask(DesktopLocale::tv().choose(u"uk"_s));
    EXPECT_EQ(stored(*store, u"tvLocale"_s), u"uk"_s);
    EXPECT_FALSE(store->values.contains(u"desktopLocale"_s));
    // The shared instances outlive this test, so the choice is cleared and the opener reset to
    // keep them from carrying over into other tests.
    test::runTask(DesktopLocale::tv().choose(std::nullopt));
    DesktopLocale::setStoreOpener({});
}

#if QORV_TEST_JSON_PREFERENCES
TEST(DesktopLocale, RoundTripThroughThePreferencesFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"preferences.json"_s);
    // Each open builds a new object on the same path, so the tests' DesktopLocale objects share
    // the file and not a store object.
    auto open = [path]() -> Task<std::shared_ptr<Preferences>> {
        co_return std::make_shared<JsonFilePreferences>(path);
    };
    DesktopLocale first(u"desktopLocale"_s, open);
    test::runTask(first.choose(u"de"_s));
    DesktopLocale second(u"desktopLocale"_s, open);
    test::runTask(second.load());
    EXPECT_EQ(second.value(), u"de"_s);

    // A number under the key reads as no choice.
    auto numbers = std::make_shared<JsonFilePreferences>(path);
    // Written straight to the store, because choose() takes only a language code or nothing and
    // could not produce this state.
    test::runTask(numbers->set(u"desktopLocale"_s, PreferenceValue(std::int64_t(5))));
    DesktopLocale third(u"desktopLocale"_s, open);
    test::runTask(third.load());
    EXPECT_FALSE(third.value());
}
#endif
