#pragma once
// Preferences in one JSON object file: booleans, integers, reals and texts as JSON values. The
// file is read once, on the first call; a missing, unreadable or malformed file reads as empty
// (and is replaced by the next write). Every call runs after the previous one and each write
// replaces the file atomically, so the last call wins. A failed write raises FileError and
// leaves the stored values as they were.
//
// Create it with std::make_shared: pending calls keep it alive.
#include <memory>

#include "app/platform/preferences.h"
#include "base/json.h"

namespace qorv {

class JsonFilePreferences final : public Preferences, public std::enable_shared_from_this<JsonFilePreferences> {
public:
    explicit JsonFilePreferences(QString filePath);

    Task<std::optional<PreferenceValue>> get(QString key) override;
    // Raises std::invalid_argument for a real that is not finite (JSON cannot hold it).
    Task<> set(QString key, PreferenceValue value) override;
    Task<> remove(QString key) override;

    const QString &filePath() const { return path_; }

private:
    Task<std::optional<PreferenceValue>> doGet(QString key);
    Task<> doSet(QString key, PreferenceValue value);
    Task<> doRemove(QString key);
    void load();
    void persist(const Json &object);

    QString path_;
    SerialChain chain_;
    bool loaded_ = false;
    Json values_;
};

// The application's preferences in the per-user folder; created once.
std::shared_ptr<Preferences> applicationPreferences();

}  // namespace qorv
