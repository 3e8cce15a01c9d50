#pragma once
// The remote's rules on a television: where an arrow key sends the focus, and who keeps it.
//
// Where an arrow goes: a frame's onKey first, then a control that uses arrows itself, then a page
// read from the top; inside a side panel the stop before (Up, and Left in left-to-right text) or
// after (Down, Right) in view order, round the end; elsewhere the nearest stop on screen in the
// arrow's direction. A control that has just disabled itself is still a place in that order: the
// arrow goes the way it points from there.
//
// Who keeps the focus: the control that has it (a control that disables itself while it works
// too); nothing under an open route takes it (it goes to the route's first control instead); the
// box that hosts the app hands it back to the control it came from; a focus that was dropped from a
// disabled control goes to the next stop in its scope. A view that moves the focus on purpose
// (a rebuilt list, a page that replaces another) is never overruled.
#include <QList>

class QKeyEvent;
class QWidget;

namespace qorv {

// The scope a control moves in: its side panel, else its route, else its window.
QWidget *tvScopeOf(QWidget *w);

// The stop nearest `from` in an arrow key's direction (geometric, on screen), or null.
QWidget *tvNeighbour(const QList<QWidget *> &stops, const QWidget *from, int key);

// The stop an arrow key sends the focus to inside a side panel (view order, closed loop), from a
// control that may have stopped being a stop; null when the panel has none.
QWidget *tvPanelArrowTarget(const QWidget *panel, const QWidget *focused, int key);

}  // namespace qorv
