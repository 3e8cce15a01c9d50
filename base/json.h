#pragma once
// The application's one way to read JSON: nlohmann's value type over an ordered object with a
// hash index (member order kept, integers told from reals) behind a nesting bound, so hostile or
// stored input can never make the recursive copy/dump paths overflow the stack.
#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class QByteArray;
class QString;

namespace qorv {

// The members of a JSON object, in insertion order, with exactly the semantics of
// nlohmann::ordered_map (the first of equal keys is the one found; inserting a key that is present
// keeps the present member and its place; the parser's later duplicate replaces the value in the
// first one's place), so the bytes written stay the same. A vector with a linear scan makes every
// insert of a large object (host maps, inline rule sets) cost its size; here objects beyond a few
// members keep an open-addressing index of positions, so inserting and finding do not scan.
//
// The keys are stored mutable (callers only ever see them const, through the value's iterators)
// so that growing the member list moves them instead of copying every key.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedMembers
    : private std::vector<std::pair<Key, T>, typename std::allocator_traits<Allocator>::template rebind_alloc<std::pair<Key, T>>> {
    using Container =
        std::vector<std::pair<Key, T>, typename std::allocator_traits<Allocator>::template rebind_alloc<std::pair<Key, T>>>;
    static_assert(std::is_convertible_v<const Key &, std::string_view>, "text keys only");

public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = typename Container::value_type;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using reference = typename Container::reference;
    using const_reference = typename Container::const_reference;
    using pointer = typename Container::pointer;
    using const_pointer = typename Container::const_pointer;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using reverse_iterator = typename Container::reverse_iterator;
    using const_reverse_iterator = typename Container::const_reverse_iterator;
    using allocator_type = typename Container::allocator_type;
    using key_compare = std::equal_to<>;

    IndexedMembers() noexcept(noexcept(Container())) = default;
    // Like ordered_map, a range is taken as it is (duplicates included; the first one is found).
    template <class It>
    IndexedMembers(It first, It last) : Container(first, last) {
        reindex();
    }
    IndexedMembers(std::initializer_list<value_type> init) : Container(init) { reindex(); }

    using Container::back;
    using Container::begin;
    using Container::cbegin;
    using Container::cend;
    using Container::crbegin;
    using Container::crend;
    using Container::empty;
    using Container::end;
    using Container::front;
    using Container::max_size;
    using Container::rbegin;
    using Container::rend;
    using Container::size;

    template <class K>
    std::pair<iterator, bool> emplace(K &&key, T &&value) {
        const std::string_view k(key);
        const size_type hash = slots_.empty() ? 0 : hashOf(k);
        if (const size_type at = locate(k, hash); at != npos) return {begin() + difference_type(at), false};
        Container::emplace_back(std::forward<K>(key), std::move(value));
        appended(hash);
        return {std::prev(end()), true};
    }

    template <class K>
    T &operator[](K &&key) {
        return emplace(std::forward<K>(key), T{}).first->second;
    }
    template <class K>
    const T &operator[](K &&key) const {
        return at(std::forward<K>(key));
    }

    template <class K>
    T &at(const K &key) {
        const size_type i = position(key);
        if (i == npos) throw std::out_of_range("key not found");
        return Container::operator[](i).second;
    }
    template <class K>
    const T &at(const K &key) const {
        const size_type i = position(key);
        if (i == npos) throw std::out_of_range("key not found");
        return Container::operator[](i).second;
    }

    template <class K>
    iterator find(const K &key) {
        const size_type i = position(key);
        return i == npos ? end() : begin() + difference_type(i);
    }
    template <class K>
    const_iterator find(const K &key) const {
        const size_type i = position(key);
        return i == npos ? end() : begin() + difference_type(i);
    }
    template <class K>
    size_type count(const K &key) const {
        return position(key) == npos ? 0 : 1;
    }

    template <class K, std::enable_if_t<!std::is_convertible_v<K, const_iterator>, int> = 0>
    size_type erase(const K &key) {
        const size_type i = position(key);
        if (i == npos) return 0;
        erase(begin() + difference_type(i));
        return 1;
    }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last) {
        if (first == last) return first;
        const auto offset = std::distance(begin(), first);
        Container::erase(first, last);
        reindex();
        return begin() + offset;
    }

    void clear() noexcept {
        Container::clear();
        slots_.clear();
    }

    std::pair<iterator, bool> insert(value_type &&value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type &value) {
        const std::string_view k(value.first);
        const size_type hash = slots_.empty() ? 0 : hashOf(k);
        if (const size_type at = locate(k, hash); at != npos) return {begin() + difference_type(at), false};
        Container::push_back(value);
        appended(hash);
        return {std::prev(end()), true};
    }
    template <class It, std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<It>::iterator_category,
                                                                std::input_iterator_tag>,
                                         int> = 0>
    void insert(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }

    void swap(IndexedMembers &other) noexcept {
        Container::swap(other);
        slots_.swap(other.slots_);
    }

    friend bool operator==(const IndexedMembers &a, const IndexedMembers &b) { return a.items() == b.items(); }
    friend auto operator<=>(const IndexedMembers &a, const IndexedMembers &b) { return a.items() <=> b.items(); }

private:
    static constexpr size_type npos = size_type(-1);
    // Below this many members a scan is cheaper than hashing.
    static constexpr size_type kIndexFrom = 12;

    const Container &items() const { return *this; }
    static size_type hashOf(std::string_view k) { return std::hash<std::string_view>{}(k); }

    template <class K>
    size_type position(const K &key) const {
        const std::string_view k(key);
        return locate(k, slots_.empty() ? 0 : hashOf(k));
    }

    // The first member with this key, or npos. `hash` is only read while the index exists.
    size_type locate(std::string_view k, size_type hash) const {
        if (slots_.empty()) {
            for (size_type i = 0; i < size(); ++i)
                if (std::string_view(Container::operator[](i).first) == k) return i;
            return npos;
        }
        const size_type mask = slots_.size() - 1;
        for (size_type s = hash & mask;; s = (s + 1) & mask) {
            const std::uint32_t slot = slots_[s];
            if (slot == 0) return npos;
            if (std::string_view(Container::operator[](slot - 1).first) == k) return slot - 1;
        }
    }

    // Positions are placed in increasing order, so of equal keys the first is met first.
    void place(size_type at, size_type hash) {
        const size_type mask = slots_.size() - 1;
        size_type s = hash & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = static_cast<std::uint32_t>(at + 1);
    }

    // After an append; `hash` is the new key's (only read while the index exists).
    void appended(size_type hash) {
        if (slots_.empty()) {
            if (size() >= kIndexFrom) reindex();
        } else if (size() * 2 > slots_.size()) {
            reindex();
        } else {
            place(size() - 1, hash);
        }
    }

    void reindex() {
        slots_.clear();
        if (size() < kIndexFrom) return;
        size_type n = 32;
        while (n < size() * 4) n *= 2;  // at most a quarter full after a rebuild
        slots_.assign(n, 0);
        for (size_type i = 0; i < size(); ++i) place(i, hashOf(Container::operator[](i).first));
    }

    // Member position + 1; 0 is a free slot. Empty while the object is small.
    std::vector<std::uint32_t> slots_;
};

using Json = nlohmann::basic_json<IndexedMembers>;

inline constexpr int kJsonMaxDepth = 256;

class JsonParseError : public std::runtime_error {
public:
    explicit JsonParseError(const char *what) : std::runtime_error(what) {}
};

// Throws JsonParseError ("invalid JSON" or "JSON too deep"); nothing of nlohmann leaks.
Json parseJson(std::string_view text, int maxDepth = kJsonMaxDepth);
Json parseJson(const QByteArray &bytes, int maxDepth = kJsonMaxDepth);
Json parseJson(const QString &text, int maxDepth = kJsonMaxDepth);
// A literal: exact, so a source that sees QByteArray and QString whole has one choice, not three.
inline Json parseJson(const char *text, int maxDepth = kJsonMaxDepth) {
    return parseJson(std::string_view(text), maxDepth);
}

// Compact text, members in their order, UTF-8 kept as is.
std::string dumpJson(const Json &value);

// Typed readers that never throw: none when absent or of another type.
const Json *member(const Json &object, std::string_view key);
std::optional<std::string> stringMember(const Json &object, std::string_view key);
// Only JSON integers (not 1.0); unsigned values above INT64_MAX are refused.
std::optional<std::int64_t> intMember(const Json &object, std::string_view key);
std::optional<bool> boolMember(const Json &object, std::string_view key);

}  // namespace qorv
