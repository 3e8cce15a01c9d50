/*
 * Each public call queues a coroutine on chain_, and that coroutine works on values_, the
 * in-memory copy of the file. The queued methods call load() first, so the disk is not read until
 * the first of them runs. A change is made on a copy of values_, written out whole by persist(),
 * and moved into values_ only once that write has returned.
 */
#include "json_file_preferences.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <QFileInfo>

#include "app/platform/app_folder.h"
#include "app/platform/atomic_file.h"
#include "base/log.h"

namespace qorv {
namespace {

constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

}  // namespace

JsonFilePreferences::JsonFilePreferences(QString filePath) : path_(std::move(filePath)), values_(Json::object()) {}

Task<std::optional<PreferenceValue>> JsonFilePreferences::get(QString key) {
    auto self = shared_from_this();
    return chain_.run([self, key] { return self->doGet(key); });
}

Task<> JsonFilePreferences::set(QString key, PreferenceValue value) {
    // This is a plain function, not a coroutine, so the exception leaves the call itself before
    // anything is queued, not the awaited task.
    if (const double *real = std::get_if<double>(&value); real && !std::isfinite(*real))
        throw std::invalid_argument("preference value not finite");
    auto self = shared_from_this();
    return chain_.run([self, key, value] { return self->doSet(key, value); });
}

Task<> JsonFilePreferences::remove(QString key) {
    auto self = shared_from_this();
    return chain_.run([self, key] { return self->doRemove(key); });
}

Task<std::optional<PreferenceValue>> JsonFilePreferences::doGet(QString key) {
    load();
    const auto it = values_.find(key.toStdString());
    if (it == values_.end()) co_return std::nullopt;
    const Json &v = *it;
    if (v.is_boolean()) co_return PreferenceValue(v.get<bool>());
    if (v.is_number_integer()) {
        // The variant holds signed 64-bit integers only: 9223372036854775807 passes, while
        // 9223372036854775808 would turn negative and so reads as absent.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) co_return std::nullopt;
        co_return PreferenceValue(v.get<std::int64_t>());
    }
    if (v.is_number_float()) co_return PreferenceValue(v.get<double>());
    if (v.is_string()) co_return PreferenceValue(QString::fromStdString(v.get_ref<const std::string &>()));
    co_return std::nullopt;  // a value of another type, written by someone else
}

Task<> JsonFilePreferences::doSet(QString key, PreferenceValue value) {
    load();
    Json next = values_;
    std::visit(
        [&](const auto &v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QString>) next[key.toStdString()] = v.toStdString();
            else next[key.toStdString()] = v;
        },
        value);
    persist(next);
    values_ = std::move(next);
    co_return;
}

Task<> JsonFilePreferences::doRemove(QString key) {
    load();
    const std::string k = key.toStdString();
    // Removing an absent key writes nothing, so it cannot fail on the disk.
    if (!values_.contains(k)) co_return;
    Json next = values_;
    next.erase(k);
    persist(next);
    values_ = std::move(next);
}

void JsonFilePreferences::load() {
    if (loaded_) return;
    // Set before the read, so a failed one is not retried: later calls go on with the empty object
    // from the constructor.
    loaded_ = true;
    try {
        if (const auto bytes = readWholeFile(path_, kMaxFileBytes)) {
            Json parsed = parseJson(*bytes);
            if (parsed.is_object()) values_ = std::move(parsed);
            else QORV_WARN() << "preferences file is not an object; starting empty";
        }
    } catch (const std::exception &) {
        QORV_WARN() << "preferences file unreadable; starting empty";
    }
}

void JsonFilePreferences::persist(const Json &object) {
    ensureFolder(QFileInfo(path_).absolutePath());
    writeFileAtomically(path_, QByteArray::fromStdString(dumpJson(object)));
}

std::shared_ptr<Preferences> applicationPreferences() {
    // The pointer is never deleted, so the instance outlives static destruction and code running
    // at exit can still use it.
    static const auto *instance = new std::shared_ptr<Preferences>(
        std::make_shared<JsonFilePreferences>(applicationFolder() + QStringLiteral("/preferences.json")));
    return *instance;
}

}  // namespace qorv
