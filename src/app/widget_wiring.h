#pragma once

// Connects the shared widgets to the application shell: the theme that follows the system,
// the default rows of the language picker, the "/chat" circle reveal and the banner's host.

namespace korva {

class RootWindow;

// Once, after the QApplication exists and before the first window is built.
void installUiFoundation();
// Once the root window exists: the in-app banner floats above its pages.
void attachRootWindow(RootWindow* window);

} // namespace korva
