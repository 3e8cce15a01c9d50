#pragma once
// The accessibility node of a plain widget that hands its focus to another (a text edit's
// viewport, a field's box): Qt reports it focused whenever the widget it hands the focus to is,
// so a screen reader saw two focused nodes, one of them unnamed. The node that has the focus is
// the one it is handed to; this one reports no focus of its own.
//
//   installProxiedFocusAccessibility();   // once the QApplication exists; the UI context does it
namespace qorv {

// Installing twice is harmless.
void installProxiedFocusAccessibility();

}  // namespace qorv
