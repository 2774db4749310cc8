#pragma once
// The "&Правка" menu: the standard edit commands, acting on whichever edit
// control has the focus (a field of a frame, a grid cell's editor, a text
// pane) and enabled by what that control can do now.

#include <vector>

class QAction;
class QMenu;
class QWidget;
class TActionUpdater;

namespace Configurator {

// Fills menu, owned by window; the actions, named "Edit…Action", are
// returned in menu order.
std::vector<QAction*> AddEditMenu(QWidget& window, QMenu& menu, TActionUpdater& updater);

}  // namespace Configurator
