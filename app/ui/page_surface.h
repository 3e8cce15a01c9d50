#pragma once
// The desktop frame of a full page (a client panel, the first-run view, the update gate): the
// page at its natural height at the top centre, at most 340 px wide, scrolling when taller than
// the room it has, over a background colour. The surfaces layer replaces the factory with its
// own surface, which also measures the page after each frame and asks the runner for a window of
// that height; only an active surface (not covered by a panel) does so.
//
//   PageSurface *surface = makePageSurface(parent);
//   surface->setPage(page);
//   surface->setActive(navigator->isCurrent(route));
#include <functional>
#include <optional>

#include <QWidget>

#include "app/ui/theme.h"

namespace qorv {

class PageSurface : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Takes ownership of the page.
    virtual void setPage(QWidget *page) = 0;
    virtual QWidget *page() const = 0;
    virtual void setActive(bool active) = 0;
    virtual bool active() const = 0;
    // None: the palette's page background.
    virtual void setColor(std::optional<Fill> fill) = 0;
};

using PageSurfaceFactory = std::function<PageSurface *(QWidget *parent)>;

// The surface in use; the default lays the page out without sizing the window.
PageSurface *makePageSurface(QWidget *parent);
// Installed once at start-up by the surfaces layer.
void setPageSurfaceFactory(PageSurfaceFactory factory);

}  // namespace qorv
