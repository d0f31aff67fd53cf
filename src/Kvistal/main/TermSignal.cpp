#include "TermSignal.h"

#include "SignalPipe.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

namespace
{

// An open window of the program is closed first the way its close box closes it (the
// text editor saves then); one that refuses is cancelled. Its caller then finishes before
// the main window closes.
void closeWindow(QPointer<QWidget> window)
{
    if (!window)
        return;
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (!modal->close()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        }
        QTimer::singleShot(0, window, [window] { closeWindow(window); });
        return;
    }
    window->close();
}

} // namespace

void CloseOnTermSignal(QWidget *mainWindow)
{
    QPointer<QWidget> window(mainWindow);
    WhenTermSignal(mainWindow, [window] { closeWindow(window); });
}
