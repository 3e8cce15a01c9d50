// The sealed secure store on disk, with the keychain in memory: persistence, serialisation and
// the fault table (unreadable files, unavailable keychain, mode, interrupted writes).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/platform/sealed_file_store.h"
#include "base/sodium_init.h"
#include "support/fake_secure_store/memory_key_provider.h"
#include "support/run_task.h"

namespace qorv {
namespace {

using test::MemoryKeyProvider;
using test::runTask;

class SealedFileStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir_.path() + QStringLiteral("/QORV/QORV Client/secure-store.sealed"); }

    std::shared_ptr<SealedFileStore> open(SealedFileStore::Options options = {}) {
        return std::make_shared<SealedFileStore>(path(), keys_, std::move(options));
    }

    QByteArray fileBytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writeFile(const QByteArray &bytes) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A file of the store's layout whose plaintext is given: magic, nonce, sealed with the key.
    QByteArray sealedWith(const QByteArray &plain, const QByteArray &key) const {
        ensureSodium();
        QByteArray out("QSS1");
        QByteArray nonce(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, '\0');
        randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
        out += nonce;
        QByteArray cipher(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
        unsigned long long n = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            reinterpret_cast<unsigned char *>(cipher.data()), &n, reinterpret_cast<const unsigned char *>(plain.data()),
            static_cast<unsigned long long>(plain.size()), reinterpret_cast<const unsigned char *>("QSS1"), 4, nullptr,
            reinterpret_cast<const unsigned char *>(nonce.constData()),
            reinterpret_cast<const unsigned char *>(key.constData()));
        return out + cipher;
    }

    QTemporaryDir dir_;
    std::shared_ptr<MemoryKeyProvider> keys_ = std::make_shared<MemoryKeyProvider>();
};

TEST_F(SealedFileStoreTest, KeepsValuesSealedAcrossInstances) {
    auto store = open();
    EXPECT_EQ(runTask(store->read("subscription")), std::nullopt);
    runTask(store->write("subscription", QString::fromUtf8("qorv://link?token=SECRET-\xc3\xa9")));
    runTask(store->write("install-id", "abcdefghijk"));
    runTask(store->remove("install-id"));
    runTask(store->remove("never-written"));  // not an error
    EXPECT_EQ(keys_->stores, 1);

    const QByteArray raw = fileBytes();
    EXPECT_FALSE(raw.isEmpty());
    EXPECT_FALSE(raw.contains("SECRET"));
    EXPECT_FALSE(raw.contains("subscription"));

    auto reopened = open();
    EXPECT_EQ(runTask(reopened->read("subscription")), QString::fromUtf8("qorv://link?token=SECRET-\xc3\xa9"));
    EXPECT_EQ(runTask(reopened->read("install-id")), std::nullopt);
    EXPECT_EQ(keys_->stores, 1);  // the existing key was used, not replaced
}

TEST_F(SealedFileStoreTest, ConcurrentWritesToManyKeysAllPersist) {
    auto store = open();
    std::vector<SharedFuture<>> writes;
    for (int i = 0; i < 50; ++i)
        writes.push_back(SharedFuture<>::fromTask(store->write(QStringLiteral("key-%1").arg(i), QString::number(i))));
    ASSERT_TRUE(test::waitUntil([&] { return std::all_of(writes.begin(), writes.end(), [](auto &f) { return f.isReady(); }); }));
    for (auto &w : writes) EXPECT_NO_THROW(w.get());

    auto reopened = open();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(runTask(reopened->read(QStringLiteral("key-%1").arg(i))), QString::number(i));
}

TEST_F(SealedFileStoreTest, AFileThatCannotBeOpenedWithItsKeyMakesWayForAnEmptyStore) {
    // Make a key and a valid file first.
    runTask(open()->write("subscription", "link"));
    const QByteArray key = *keys_->key;
    const QByteArray valid = fileBytes();
    QByteArray otherKey(32, '\x5a');

    struct Case {
        const char *name;
        QByteArray file;
    };
    const std::vector<Case> cases = {
        {"truncated", valid.left(valid.size() / 2)},
        {"shorter than a header", valid.left(10)},
        {"empty", QByteArray()},
        {"sealed with another key", sealedWith("{\"subscription\":\"x\"}", otherKey)},
        {"bad JSON", sealedWith("{\"subscription\":", key)},
        {"not an object", sealedWith("[\"subscription\"]", key)},
        {"a value that is not text", sealedWith("{\"subscription\":1}", key)},
        {"another format", QByteArray("{\"subscription\":\"plain\"}")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.file);
        auto store = open();
        EXPECT_EQ(runTask(store->read("subscription")), std::nullopt);
        EXPECT_FALSE(QFile::exists(path()));
        // The store goes on with the same key.
        runTask(store->write("subscription", "again"));
        EXPECT_EQ(runTask(open()->read("subscription")), QStringLiteral("again"));
        EXPECT_EQ(*keys_->key, key);
    }
    EXPECT_EQ(keys_->stores, 1);
}

TEST_F(SealedFileStoreTest, AnUnavailableKeychainIsAnErrorAndTheFileStays) {
    runTask(open()->write("subscription", "link"));
    const QByteArray before = fileBytes();
    keys_->unavailable = true;

    auto store = open();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            runTask(store->read("subscription"));
            ADD_FAILURE() << "read succeeded";
        } catch (const SecureStoreError &e) {
            EXPECT_EQ(e.problem(), SecureStoreError::Problem::keyUnavailable);
        }
        EXPECT_THROW(runTask(store->write("other", "x")), SecureStoreError);
        EXPECT_EQ(fileBytes(), before);
    }
    EXPECT_EQ(keys_->stores, 1);  // no new key
    EXPECT_TRUE(QFileInfo(path()).absoluteDir().entryList({QStringLiteral("*.lost-*")}, QDir::Files).isEmpty())
        << "nothing is set aside while the keychain cannot be asked";

    // Nothing was poisoned: once the keychain answers, the same instance reads the file.
    keys_->unavailable = false;
    EXPECT_EQ(runTask(store->read("subscription")), QStringLiteral("link"));
}

TEST_F(SealedFileStoreTest, AKeychainWithoutTheKeySetsTheFileAsideAndTheStoreStartsAnew) {
    // A file and a journal record, then the keychain answers that it holds no key.
    runTask(open()->write("subscription", "link"));
    runTask(open()->write("install-id", "abc"));
    const QByteArray file = fileBytes();
    QFile journal(path() + QStringLiteral(".journal"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QByteArray journalBytes = journal.readAll();
    journal.close();
    ASSERT_FALSE(journalBytes.isEmpty());
    const QByteArray lostKey = *keys_->key;
    keys_->key.reset();

    const QDir folder = QFileInfo(path()).absoluteDir();
    const auto kept = [&] {
        return folder.entryList({QStringLiteral("secure-store.sealed*.lost-*")}, QDir::Files, QDir::Name);
    };
    auto store = open();
    EXPECT_EQ(runTask(store->read("subscription")), std::nullopt) << "empty, not stuck";
    EXPECT_FALSE(QFile::exists(path()));
    const QStringList first = kept();
    ASSERT_EQ(first.size(), 2) << first.join(u' ').toStdString();
    // Named with the time: "<file>.journal.lost-<UTC>" and "<file>.lost-<UTC>", the same time.
    static const QRegularExpression stamp(QStringLiteral("^secure-store\\.sealed(\\.journal)?\\.lost-\\d{8}T\\d{6}Z$"));
    for (const QString &name : first) EXPECT_TRUE(stamp.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(first[0].section(u'-', -1), first[1].section(u'-', -1));
    QFile keptFile(folder.filePath(first[1]));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), file) << "kept as it was";
    EXPECT_EQ(keys_->stores, 1) << "a new key only when something is written";

    // The user adds the link again: a new key, a new file.
    runTask(store->write("subscription", "new link"));
    EXPECT_EQ(keys_->stores, 2);
    EXPECT_NE(*keys_->key, lostKey);
    EXPECT_EQ(runTask(open()->read("subscription")), QStringLiteral("new link"));

    // Should the old key come back, the kept copy still opens with it, journal and all.
    auto oldKeys = std::make_shared<MemoryKeyProvider>();
    oldKeys->key = lostKey;
    auto keptStore = std::make_shared<SealedFileStore>(folder.filePath(first[1]), oldKeys);
    ASSERT_TRUE(QFile::copy(folder.filePath(first[0]), folder.filePath(first[1]) + QStringLiteral(".journal")));
    EXPECT_EQ(runTask(keptStore->read("subscription")), QStringLiteral("link"));
    EXPECT_EQ(runTask(keptStore->read("install-id")), QStringLiteral("abc"));
    QFile::remove(folder.filePath(first[1]) + QStringLiteral(".journal"));

    // Lost again: the first copy stays beside the newer one (that file had no journal).
    keys_->key.reset();
    EXPECT_EQ(runTask(open()->read("subscription")), std::nullopt);
    const QStringList second = kept();
    ASSERT_EQ(second.size(), 3) << second.join(u' ').toStdString();
    EXPECT_TRUE(second.contains(first[1]));
}

// Keychains as the user's session may meet them: the one that sealed the store, and others that
// answer for the same entry without it (another keyring, another Secret Service).
TEST_F(SealedFileStoreTest, AStoreSetAsideForAnotherKeychainComesBackWithItsKey) {
    auto a = std::make_shared<MemoryKeyProvider>();
    auto b = std::make_shared<MemoryKeyProvider>();
    auto c = std::make_shared<MemoryKeyProvider>();
    const auto with = [&](const std::shared_ptr<MemoryKeyProvider> &keys) {
        return std::make_shared<SealedFileStore>(path(), keys);
    };
    runTask(with(a)->write("subscription", "link of A"));
    runTask(with(a)->write("install-id", "journalled"));

    auto store = with(b);
    EXPECT_EQ(runTask(store->read("subscription")), std::nullopt);
    runTask(store->write("subscription", "link of B"));  // re-added: B makes its own key
    store = with(c);
    EXPECT_EQ(runTask(store->read("subscription")), std::nullopt);
    runTask(store->write("subscription", "link of C"));

    // The first keychain answers again: C's store does not open with A's key, A's comes back.
    store = with(a);
    EXPECT_EQ(runTask(store->read("subscription")), QStringLiteral("link of A"));
    EXPECT_EQ(runTask(store->read("install-id")), QStringLiteral("journalled")) << "with its journal";
    runTask(store->write("after", "kept"));
    EXPECT_EQ(runTask(with(a)->read("after")), QStringLiteral("kept"));
    // And each of the others finds its own again, a keychain without any key none of them.
    EXPECT_EQ(runTask(with(b)->read("subscription")), QStringLiteral("link of B"));
    EXPECT_EQ(runTask(with(c)->read("subscription")), QStringLiteral("link of C"));
    EXPECT_EQ(runTask(with(std::make_shared<MemoryKeyProvider>())->read("subscription")), std::nullopt);
    EXPECT_EQ(runTask(with(a)->read("after")), QStringLiteral("kept"));
    EXPECT_EQ(a->stores + b->stores + c->stores, 3) << "no key was replaced";
}

TEST_F(SealedFileStoreTest, AnEmptyStoreGivesWayToACopyOfItsKeyAndCopiesAreBounded) {
    const QDir folder = QFileInfo(path()).absoluteDir();
    const auto keptFiles = [&] { return folder.entryList({QStringLiteral("secure-store.sealed.lost-*")}, QDir::Files); };
    // Copies are named after the second they were set aside in: the same story whether it all
    // happens within one second, in a new second at every look at the clock, or with the second
    // turning after any one of the looks (a copy brought back frees its name for a later one).
    struct Clock {
        const char *label;
        int turnAfter;  // looks before the second turns; 0: never, -1: at every look
    };
    std::vector<Clock> clocks{{"one second", 0}, {"a new second at every look", -1}};
    for (int k = 1; k <= 12; ++k) clocks.push_back({"the second turns after a look", k});
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-18T10:00:00Z"), Qt::ISODate);
    for (const Clock &clock : clocks) {
        SCOPED_TRACE(::testing::Message() << clock.label << " " << clock.turnAfter);
        for (const QString &name : folder.entryList(QDir::Files)) QFile::remove(folder.filePath(name));
        int looks = 0;
        SealedFileStore::Options options;
        options.now = [&looks, clock, start] {
            ++looks;
            if (clock.turnAfter < 0) return start.addSecs(looks);
            return start.addSecs(clock.turnAfter > 0 && looks > clock.turnAfter ? 1 : 0);
        };
        const auto with = [&](std::shared_ptr<MemoryKeyProvider> keys) {
            return std::make_shared<SealedFileStore>(path(), std::move(keys), options);
        };
        // Six keychains in turn, each sealing its own store: four copies stay, the two oldest go.
        std::vector<std::shared_ptr<MemoryKeyProvider>> keychains;
        for (int i = 0; i < 6; ++i) {
            keychains.push_back(std::make_shared<MemoryKeyProvider>());
            auto store = with(keychains.back());
            EXPECT_EQ(runTask(store->read("n")), std::nullopt);
            runTask(store->write("n", QString::number(i)));
            EXPECT_EQ(keptFiles().size(), std::min(i, SealedFileStore::kKeptCopies)) << i;
        }
        // Each of the four finds its store again (setting aside the one in place), the first's is gone.
        for (int i = 1; i < 6; ++i) EXPECT_EQ(runTask(with(keychains[i])->read("n")), QString::number(i)) << i;
        EXPECT_EQ(runTask(with(keychains[0])->read("n")), std::nullopt);
        EXPECT_EQ(keptFiles().size(), SealedFileStore::kKeptCopies);

        // A store that opens but holds nothing gives way to a kept copy of its key.
        writeFile(sealedWith("{}", *keychains[4]->key));
        EXPECT_EQ(runTask(with(keychains[4])->read("n")), QStringLiteral("4"));
        EXPECT_EQ(keptFiles().size(), SealedFileStore::kKeptCopies - 1) << "the empty one is not kept";
    }
}

TEST_F(SealedFileStoreTest, AFailedRenameKeepsTheFileWhereItWas) {
    runTask(open()->write("subscription", "link"));
    const QByteArray before = fileBytes();
    const QByteArray key = *keys_->key;
    keys_->key.reset();
    SealedFileStore::Options options;
    options.renameFile = [](const QString &, const QString &) { return false; };
    auto store = open(options);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            runTask(store->read("subscription"));
            ADD_FAILURE() << "read as an empty store";
        } catch (const SecureStoreError &e) {
            EXPECT_EQ(e.problem(), SecureStoreError::Problem::storage);
        }
        EXPECT_THROW(runTask(store->write("subscription", "other")), SecureStoreError);
        EXPECT_EQ(fileBytes(), before);
    }
    keys_->key = key;
    EXPECT_EQ(runTask(open()->read("subscription")), QStringLiteral("link"));

    // Bringing a kept copy back fails the same way and leaves the copy as it was.
    runTask(open()->write("install-id", "journalled"));
    keys_->key.reset();
    EXPECT_EQ(runTask(open()->read("subscription")), std::nullopt);
    keys_->key = key;
    EXPECT_THROW(runTask(open(options)->read("subscription")), SecureStoreError);
    auto back = open();
    EXPECT_EQ(runTask(back->read("subscription")), QStringLiteral("link"));
    EXPECT_EQ(runTask(back->read("install-id")), QStringLiteral("journalled"));

    // Only the copy's file fails to come back, after its journal did: the journal goes back to the
    // copy, and the next try brings both.
    keys_->key.reset();
    EXPECT_EQ(runTask(open()->read("subscription")), std::nullopt);
    keys_->key = key;
    SealedFileStore::Options fileFails;
    fileFails.renameFile = [](const QString &from, const QString &to) {
        return from.contains(QStringLiteral(".journal")) && QFile::rename(from, to);
    };
    EXPECT_THROW(runTask(open(fileFails)->read("subscription")), SecureStoreError);
    back = open();
    EXPECT_EQ(runTask(back->read("subscription")), QStringLiteral("link"));
    EXPECT_EQ(runTask(back->read("install-id")), QStringLiteral("journalled"));
}

TEST_F(SealedFileStoreTest, WithoutAFileReadsNeedNoKeychainAndWritesNeedOne) {
    keys_->unavailable = true;
    auto store = open();
    EXPECT_EQ(runTask(store->read("subscription")), std::nullopt);
    runTask(store->remove("subscription"));
    EXPECT_EQ(keys_->loads, 0);
    EXPECT_THROW(runTask(store->write("subscription", "link")), SecureStoreError);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(runTask(store->read("subscription")), std::nullopt);

    keys_->unavailable = false;
    runTask(store->write("subscription", "link"));
    EXPECT_EQ(keys_->stores, 1);
    EXPECT_EQ(runTask(open()->read("subscription")), QStringLiteral("link"));
}

TEST_F(SealedFileStoreTest, TheFileIsOwnerOnly) {
    const mode_t old = ::umask(0);  // even a permissive umask gives 0600
    runTask(open()->write("subscription", "link"));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path()).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(SealedFileStoreTest, AWriteInterruptedBeforeTheRenameLeavesTheOldContents) {
    struct Crash : std::runtime_error {
        Crash() : std::runtime_error("crash") {}
    };
    bool crash = false;
    SealedFileStore::Options options;
    options.beforeRename = [&] {
        if (crash) throw Crash();
    };
    auto store = open(options);
    runTask(store->write("subscription", "old"));
    crash = true;
    EXPECT_THROW(runTask(store->write("subscription", "new")), Crash);
    EXPECT_THROW(runTask(store->write("profile_cache_v2", "cache")), Crash);

    EXPECT_EQ(runTask(store->read("subscription")), QStringLiteral("old"));
    EXPECT_EQ(runTask(store->read("profile_cache_v2")), std::nullopt);
    auto reopened = open();
    EXPECT_EQ(runTask(reopened->read("subscription")), QStringLiteral("old"));

    // A temporary file left by a real crash is neither read nor in the way.
    QFile stale(path() + QStringLiteral(".tmp"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("garbage");
    stale.close();
    runTask(reopened->write("subscription", "newer"));
    EXPECT_EQ(runTask(open()->read("subscription")), QStringLiteral("newer"));
}

TEST_F(SealedFileStoreTest, PrefetchAsksTheKeychainOnceAhead) {
    runTask(open()->write("subscription", "link"));
    keys_->loads = 0;
    auto store = open();
    store->prefetch();
    ASSERT_TRUE(test::waitUntil([&] { return keys_->loads == 1; }));
    EXPECT_EQ(runTask(store->read("subscription")), QStringLiteral("link"));
    runTask(store->write("subscription", "other"));
    EXPECT_EQ(keys_->loads, 1);
}

TEST_F(SealedFileStoreTest, LargeValuesRoundTrip) {
    QString profile;
    profile.reserve(1 << 20);
    while (profile.size() < (1 << 20)) profile += QStringLiteral("{\"outbounds\":[{\"type\":\"vless\"}]},");
    auto store = open();
    runTask(store->write("profile_cache_v2", profile));
    runTask(store->write("subscription", "link"));
    EXPECT_EQ(runTask(open()->read("profile_cache_v2")), profile);
}

// The file's object is read by the store's own reader, with the general parser behind it for any
// other form: texts with every escape and script come back as written, hand-sealed objects in
// other valid forms open, and invalid ones are refused as before.
TEST_F(SealedFileStoreTest, EveryTextAndEveryValidFormOfTheObjectReadsBack) {
    const QString texts = QString::fromUtf8("quote \" backslash \\ slash / tab \t nl \n cr \r bs \b ff \f "
                                            "ctl \x01\x1f del \x7f \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 end");
    auto store = open();
    runTask(store->write("texts", texts));
    runTask(store->write("", "empty name"));
    runTask(store->write("\xc3\xa9\"\\", "odd name"));
    auto reopened = open();
    EXPECT_EQ(runTask(reopened->read("texts")), texts);
    EXPECT_EQ(runTask(reopened->read("")), QStringLiteral("empty name"));
    EXPECT_EQ(runTask(reopened->read("\xc3\xa9\"\\")), QStringLiteral("odd name"));

    const QByteArray key = keys_->key.value();
    struct Case {
        const char *plain;
        std::optional<QString> a;  // the value of "a" after opening; none: the file is refused
    };
    const Case cases[] = {
        {" {\n\t\"a\" :\r \"x\\u00e9\\ud83d\\ude00\\/\" , \"b\":\"\"} ", QString::fromUtf8("x\xc3\xa9\xf0\x9f\x98\x80/")},
        {"{\"a\":\"1\",\"a\":\"2\"}", std::nullopt},  // a repeated name: the general parser decides
        {"{\"a\":\"x\\ud800\"}", std::nullopt},         // a lone surrogate
        {"{\"a\":\"\xff\"}", std::nullopt},              // not UTF-8
        {"{\"a\":\"tab\tinside\"}", std::nullopt},        // a raw control character
        {"{\"a\":1}", std::nullopt},                     // not a text
        {"{\"a\":\"x\"} trailing", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain);
        writeFile(sealedWith(QByteArray(c.plain), key));
        auto s = open();
        std::optional<QString> got;
        try {
            got = runTask(s->read("a"));
        } catch (const SecureStoreError &) {
        }
        if (std::string_view(c.plain).find("\"a\":\"1\"") != std::string_view::npos) {
            EXPECT_TRUE(got == QStringLiteral("1") || got == QStringLiteral("2") || !got);
        } else {
            EXPECT_EQ(got, c.a);
        }
    }
}

// A value large beside the rest: writes of other keys go to the journal, not into the file.
QString largeValue(char fill) { return QString(200 * 1024, QChar::fromLatin1(fill)); }

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST_F(SealedFileStoreTest, SmallWritesGoToTheJournalAndReplayInOrder) {
    auto store = open();
    runTask(store->write("profile_cache_v2", largeValue('p')));
    const QByteArray file = fileBytes();
    runTask(store->write("subscription", "first"));
    runTask(store->write("install-id", "abcdefghijk"));
    runTask(store->write("subscription", "second"));
    runTask(store->remove("install-id"));
    runTask(store->write("report", "r"));
    EXPECT_EQ(fileBytes(), file);  // the large value was not written again
    const QByteArray journal = bytesOf(store->journalPath());
    EXPECT_FALSE(journal.isEmpty());
    EXPECT_FALSE(journal.contains("second"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(store->journalPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto reopened = open();
    EXPECT_EQ(runTask(reopened->read("subscription")), QStringLiteral("second"));
    EXPECT_EQ(runTask(reopened->read("install-id")), std::nullopt);
    EXPECT_EQ(runTask(reopened->read("report")), QStringLiteral("r"));
    EXPECT_EQ(runTask(reopened->read("profile_cache_v2")), largeValue('p'));

    // A large write rewrites the file with everything in it and retires the journal.
    runTask(reopened->write("profile_cache_v2", largeValue('q')));
    EXPECT_NE(fileBytes(), file);
    EXPECT_TRUE(bytesOf(store->journalPath()).isEmpty());
    runTask(reopened->write("subscription", "third"));
    auto again = open();
    EXPECT_EQ(runTask(again->read("subscription")), QStringLiteral("third"));
    EXPECT_EQ(runTask(again->read("report")), QStringLiteral("r"));
    EXPECT_EQ(runTask(again->read("profile_cache_v2")), largeValue('q'));
}

TEST_F(SealedFileStoreTest, ATornJournalRecordIsDroppedAndLaterWritesStillLand) {
    auto store = open();
    runTask(store->write("profile_cache_v2", largeValue('p')));
    runTask(store->write("subscription", "kept"));
    const qint64 whole = bytesOf(store->journalPath()).size();
    runTask(store->write("install-id", "torn"));
    const QByteArray journal = bytesOf(store->journalPath());
    for (const qint64 cut : {qint64(1), qint64(20), journal.size() - whole - 1}) {
        SCOPED_TRACE(cut);
        putBytes(store->journalPath(), journal.left(journal.size() - cut));  // a crash while appending
        auto reopened = open();
        EXPECT_EQ(runTask(reopened->read("subscription")), QStringLiteral("kept"));
        EXPECT_EQ(runTask(reopened->read("install-id")), std::nullopt);
        runTask(reopened->write("report", "after"));
        auto again = open();
        EXPECT_EQ(runTask(again->read("report")), QStringLiteral("after"));
        EXPECT_EQ(runTask(again->read("subscription")), QStringLiteral("kept"));
    }
    // Garbage in place of records is no record at all.
    putBytes(store->journalPath(), QByteArray(300, '\x7f'));
    EXPECT_EQ(runTask(open()->read("subscription")), std::nullopt);
    EXPECT_EQ(runTask(open()->read("profile_cache_v2")), largeValue('p'));
}

TEST_F(SealedFileStoreTest, AJournalLeftFromAnEarlierFileIsIgnored) {
    auto store = open();
    runTask(store->write("profile_cache_v2", largeValue('p')));
    runTask(store->write("subscription", "old"));
    const QByteArray stale = bytesOf(store->journalPath());
    runTask(store->write("subscription", largeValue('s')));  // rewrites the file
    // A crash right after the rename: the journal was not cut yet.
    putBytes(store->journalPath(), stale);
    auto reopened = open();
    EXPECT_EQ(runTask(reopened->read("subscription")), largeValue('s'));
    runTask(reopened->write("install-id", "abcdefghijk"));
    auto again = open();
    EXPECT_EQ(runTask(again->read("subscription")), largeValue('s'));
    EXPECT_EQ(runTask(again->read("install-id")), QStringLiteral("abcdefghijk"));
}

TEST_F(SealedFileStoreTest, AFileOverTheLimitIsRefusedAndOneAtItIsRead) {
    runTask(open()->write("subscription", "link"));
    const qint64 size = fileBytes().size();
    SealedFileStore::Options tight;
    tight.maxFileBytes = size - 1;
    try {
        runTask(open(tight)->read("subscription"));
        ADD_FAILURE() << "read succeeded";
    } catch (const SecureStoreError &e) {
        EXPECT_EQ(e.problem(), SecureStoreError::Problem::storage);
    }
    EXPECT_TRUE(QFile::exists(path()));
    SealedFileStore::Options exact;
    exact.maxFileBytes = size;
    EXPECT_EQ(runTask(open(exact)->read("subscription")), QStringLiteral("link"));
}

}  // namespace
}  // namespace qorv
