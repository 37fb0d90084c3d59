#pragma once
// The canvas's generic context menu: Repeat and Undo over the window's history.
class MainWindow;
class QMenu;

// Adds Repeat (the last command, or the entry it names) and Undo (the newest history
// entry) in the window's language; both run after the menu has closed or at once.
void fill_canvas_context_menu(MainWindow& window, QMenu& menu);
