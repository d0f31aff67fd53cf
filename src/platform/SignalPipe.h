#pragma once
// A request to end the program from outside (SIGTERM: a logout, a shutdown, the updater)
// delivered as an ordinary call on the event loop, where it is safe to close windows.

#include <QObject>

#include <functional>

// `handler` runs on the event loop of `receiver`'s thread each time the signal arrives,
// for as long as `receiver` lives.
void WhenTermSignal(QObject *receiver, std::function<void()> handler);
