/*
 * Implements the ordered map as one vector of key/value pairs searched from the front, and map
 * member lookup on top of it.
 */
#include "encodable_value.h"

namespace qorv::engine {

EncodableMap::EncodableMap(std::initializer_list<Entry> entries) {
    // Going through set() makes a repeated key keep its first position and take its last value:
    // {a:1, b:2, a:3} becomes a:3, b:2.
    for (const auto &e : entries) set(e.first, e.second);
}

void EncodableMap::set(EncodableValue key, EncodableValue value) {
    for (auto &e : entries_) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

// Lets duplicates in; find(), set() and erase() then reach only the first entry with that key.
void EncodableMap::append(EncodableValue key, EncodableValue value) {
    entries_.emplace_back(std::move(key), std::move(value));
}

const EncodableValue *EncodableMap::find(const EncodableValue &key) const {
    for (const auto &e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

const EncodableValue *EncodableMap::find(const std::string &key) const {
    // Keys of other types are skipped, so an int32 key never matches text.
    for (const auto &e : entries_)
        if (const auto *s = std::get_if<std::string>(&e.first); s && *s == key) return &e.second;
    return nullptr;
}

EncodableValue *EncodableMap::find(const std::string &key) {
    for (auto &e : entries_)
        if (const auto *s = std::get_if<std::string>(&e.first); s && *s == key) return &e.second;
    return nullptr;
}

bool EncodableMap::erase(const std::string &key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (const auto *s = std::get_if<std::string>(&it->first); s && *s == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

// Order counts: {a:1, b:2} differs from {b:2, a:1}.
bool EncodableMap::operator==(const EncodableMap &other) const { return entries_ == other.entries_; }

const EncodableValue *EncodableValue::member(const std::string &key) const {
    const auto *m = std::get_if<EncodableMap>(this);
    return m ? m->find(key) : nullptr;
}

}  // namespace qorv::engine
