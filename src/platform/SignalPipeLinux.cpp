/*
 * Turns SIGTERM into a call on the event loop: the signal handler only writes a byte to one end of
 * a socket pair, and a socket notifier on the other end reads it and runs the handler.
 */
#include "SignalPipe.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Shared by all calls: written at the first end, read at the second.
int g_pipe[2] = {-1, -1};

void onTerm(int)
{
    // Only async-signal-safe work here; the handler runs from the event loop.
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[0], &byte, 1);
}
} // namespace

void WhenTermSignal(QObject *receiver, std::function<void()> handler)
{
    // Created on the first call only.
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, receiver);
    QObject::connect(notifier, &QSocketNotifier::activated, receiver,
                     [handler = std::move(handler)] {
                         char byte;
                         [[maybe_unused]] ssize_t n = ::read(g_pipe[1], &byte, 1);
                         handler();
                     });
    struct sigaction action = {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}
