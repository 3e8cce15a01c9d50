#pragma once
// A place in the tree whose child starts fresh whenever its key changes: the old child is
// hidden at once and deleted on a later turn (it may be the caller), and the factory builds a new
// one for the new key. The same key keeps the same child.
//
//   auto *slot = new KeyedSlot<QString>([this](const QString &mode) { return buildBody(mode); }, this);
//   slot->setKey(u"connection"_s);
#include <functional>
#include <optional>
#include <utility>

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace qorv {

template <typename Key>
class KeyedSlot : public QWidget {
public:
    using Factory = std::function<QWidget *(const Key &)>;

    explicit KeyedSlot(Factory factory, QWidget *parent = nullptr) : QWidget(parent), factory_(std::move(factory)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    const std::optional<Key> &key() const { return key_; }
    QWidget *child() const { return child_; }

    // Rebuilds the child when `key` differs from the current one; true when it did.
    bool setKey(const Key &key) {
        if (key_ && *key_ == key) return false;
        key_ = key;
        replaceChild();
        return true;
    }

    // Builds the child again for the same key.
    void rebuild() {
        if (key_) replaceChild();
    }

private:
    void replaceChild() {
        if (child_) {
            child_->hide();
            layout()->removeWidget(child_);
            child_->deleteLater();
        }
        child_ = factory_(*key_);
        if (child_) {
            child_->setParent(this);
            layout()->addWidget(child_);
            child_->show();
        }
    }

    Factory factory_;
    std::optional<Key> key_;
    QPointer<QWidget> child_;
};

}  // namespace qorv
