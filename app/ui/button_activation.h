#pragma once
// How every button of the views is pressed besides a click: Enter and Return press the focused
// button as Space does (Qt's buttons take only Space), and its accessibility node's press or
// toggle action is a click (Qt's node toggles a checkable button without a click, so the view
// never hears of it, and presses the others a moment later).
//
//   installButtonActivation();   // once the QApplication exists; the UI context does it
//
// On a television the remote's key router presses the buttons; Enter is left to it there.
namespace qorv {

// The key filter on the application and the accessibility node of every QAbstractButton (a tool
// button keeps Qt's). Installing twice is harmless.
void installButtonActivation();

}  // namespace qorv
