#pragma once
// A request to end the program from outside (SIGTERM, as the updater sends it) closes the
// main window the normal way, so that a changed tree is saved first.

class QWidget;

void CloseOnTermSignal(QWidget *mainWindow);
