#pragma once
// Real media for the player's tests, made on the spot with GStreamer's test sources, and a
// watch on the player window while it is open.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <functional>

// Runs gst-launch-1.0 with `pipeline` writing to `path`. Empty result on success, otherwise
// why it failed.
inline QString MakeMediaSample(const QString &pipeline, const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (tool.isEmpty())
        return QStringLiteral("gst-launch-1.0 is missing (scripts/install-deps installs it)");
    QProcess gst;
    QStringList args{QStringLiteral("-q")};
    args += QProcess::splitCommand(pipeline);
    args << QStringLiteral("!") << QStringLiteral("filesink") << QStringLiteral("location=") + path;
    gst.start(tool, args);
    if (!gst.waitForFinished(60000) || gst.exitCode() != 0)
        return QStringLiteral("gst-launch-1.0 failed: ") +
               QString::fromLocal8Bit(gst.readAllStandardError());
    return QString();
}

// A second of a 440 Hz tone as a WAV file.
inline QString MakeWav(const QString &path)
{
    return MakeMediaSample(QStringLiteral("audiotestsrc num-buffers=22 samplesperbuffer=1000 ! "
                                          "audio/x-raw,rate=22050,channels=1 ! wavenc"),
                           path);
}

// A second of a 320 × 240 test picture at 15 frames a second as Motion-JPEG in AVI.
inline QString MakeAvi(const QString &path)
{
    return MakeMediaSample(
        QStringLiteral("videotestsrc num-buffers=15 ! "
                       "video/x-raw,width=320,height=240,framerate=15/1 ! jpegenc ! avimux"),
        path);
}

// Acts on the player window (object name "FJForm") when it is shown, and on its end. A
// window still open after `guardMs` is closed, so that a failing test ends; `hung` says so.
class PlayerWatch : public QObject
{
public:
    std::function<void(QDialog *)> onShown;
    std::function<void(QDialog *, int)> onFinished;
    int shown = 0;
    int result = -1;
    bool hung = false;
    QString title;

    explicit PlayerWatch(int guardMs = 30000) : m_guardMs(guardMs)
    {
        qApp->installEventFilter(this);
    }
    ~PlayerWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("FJForm")) {
            auto *form = qobject_cast<QDialog *>(watched);
            if (form && form->isWindow()) {
                ++shown;
                title = form->windowTitle();
                QPointer<QDialog> guarded(form);
                connect(form, &QDialog::finished, this, [this, guarded](int r) {
                    result = r;
                    if (onFinished && guarded)
                        onFinished(guarded, r);
                });
                QTimer::singleShot(m_guardMs, this, [this, guarded] {
                    if (guarded && guarded->isVisible()) {
                        hung = true;
                        guarded->reject();
                    }
                });
                if (onShown)
                    onShown(form);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_guardMs;
};
