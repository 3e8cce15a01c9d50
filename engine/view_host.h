#pragma once
// The engine's view: the widget the runner puts into its window, holding the root view that the
// application installs. The frame scheduler starts ticking once a root view is installed.
#include <QPointer>
#include <QWidget>

namespace qorv::engine {

class ViewHost : public QWidget {
    Q_OBJECT
public:
    explicit ViewHost(QWidget *parent = nullptr);
    ~ViewHost() override;

    // Takes ownership of `root` and fills the host with it. A previous root view is hidden at once
    // and deleted on a later turn (it may be the caller). Null removes the root view.
    void setRootView(QWidget *root);
    QWidget *rootView() const { return root_; }

    // Repaints now when visible and asks for a frame, also while hidden.
    void forceRedraw();

signals:
    void rootViewChanged(QWidget *root);
    void redrawRequested();

private:
    QPointer<QWidget> root_;
};

}  // namespace qorv::engine
