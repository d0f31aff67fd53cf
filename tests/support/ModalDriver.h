#pragma once
// Drives a modal window of ours in a test: waits until the window named `objectName` is the
// active modal window, hands it to `act`, and tells afterwards whether it appeared. A window
// that never comes (or another modal window in its place) is ended after the time-out, so
// a failing test does not hang.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalDriver : public QObject
{
public:
    ModalDriver(const QString &objectName, std::function<void(QWidget *)> act,
                int timeoutMs = 20000)
        : m_name(objectName), m_act(std::move(act)), m_timeout(timeoutMs)
    {
        m_clock.start();
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    bool appeared() const { return m_appeared; }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w->objectName() == m_name && w->isVisible()) {
            m_timer.stop();
            m_appeared = true;
            m_act(w);
            return;
        }
        if (m_clock.hasExpired(m_timeout)) {
            m_timer.stop();
            if (auto *d = qobject_cast<QDialog *>(w))
                d->done(QDialog::Rejected);
        }
    }

    QString m_name;
    std::function<void(QWidget *)> m_act;
    int m_timeout;
    bool m_appeared = false;
    QElapsedTimer m_clock;
    QTimer m_timer;
};
