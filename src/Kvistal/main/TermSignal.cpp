#include "TermSignal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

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

void onTerm(int)
{
    // Only async-signal-safe work here; the window closes from the event loop.
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[0], &byte, 1);
}
} // namespace

void CloseOnTermSignal(QWidget *mainWindow)
{
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, mainWindow);
    QPointer<QWidget> window(mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [window] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(g_pipe[1], &byte, 1);
        closeWindow(window);
    });
    struct sigaction action = {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}
