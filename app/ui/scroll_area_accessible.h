#pragma once
// The accessibility node of a scroll area (QScrollArea, and a bare QAbstractScrollArea): the
// viewport, the scroll bars that show and the corner widget, as Qt lists them, with every index an
// assistive tool asks for checked against that list. Qt 6.4's own node reads the child at any
// index it is given: a scroll bar that hides between a tool's child count and its request for the
// last child (a popup that grows to fit a new page) made the client read past the list and crash.
//
//   installScrollAreaAccessibility();   // once, after the QApplication exists
namespace qorv {

// Takes precedence over Qt's own node for those classes (a factory installed later is asked
// first; QApplication installs Qt's when it is made). Installing twice is harmless.
void installScrollAreaAccessibility();

}  // namespace qorv
