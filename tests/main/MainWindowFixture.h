#pragma once
// A temporary program folder with a small family, and the main window started in it.

#include "AnniversaryPanel.h"
#include "Backup.h"
#include "CardPanel.h"
#include "ClickMenuPanel.h"
#include "DetailFormsPanel.h"
#include "KvWidgets.h"
#include "PictureStrip.h"
#include "THform.h"
#include "TestFiles.h"
#include "Win1252.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

// The first start offers the video decoders after its message.
const QString DecoderQuestion = kv::DecoderQuestion;

// A control of the main window by its object name (the name the window's form gives it).
template <typename T = QWidget> T *Ctl(const QObject &window, const char *name)
{
    T *control = window.findChild<T *>(QLatin1String(name));
    if (!control)
        qFatal("The main window has no control %s", name);
    return control;
}

// A panel of the main window.
template <typename P> P *Panel(const QObject &window)
{
    P *panel = window.findChild<P *>();
    if (!panel)
        qFatal("The main window has no such panel");
    return panel;
}

inline QAction *Act(const QObject &window, const char *name)
{
    return Ctl<QAction>(window, name);
}

// The texts of the click-menu buttons, in order.
inline QStringList captions(const THform &w)
{
    QStringList out;
    for (TClickButton *b : Panel<TClickMenuPanel>(w)->buttons())
        out << b->text();
    return out;
}

// A left click near a control's top-left corner, where its text starts.
inline void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
}

struct MainWindowFixture {
    QString startFolder = QDir::currentPath();
    QTemporaryDir dir;
    std::unique_ptr<THform> window;

    ~MainWindowFixture()
    {
        window.reset();
        QDir::setCurrent(startFolder);
    }

    QString data(const QString &name = QString()) const
    {
        return QDir(dir.path() + QStringLiteral("/Kvdata")).filePath(name);
    }

    // Lines in UTF-8 with "|" for the separator; written as the tree store.
    bool writeStore(const QStringList &lines)
    {
        QByteArray out;
        for (QString line : lines) {
            line.replace(QLatin1Char('|'), QChar(0xDB));
            out += kv::toWin1252(line) + "\r\n";
        }
        return WriteFile(data(QStringLiteral("Noder.dat")), out);
    }

    void start(const QString &owner = QStringLiteral("Åsa"))
    {
        QDir::setCurrent(dir.path());
        window = std::make_unique<THform>(
            InstallSettings{owner, owner + QStringLiteral(" Lindqvist"), QString()});
        window->resize(1200, 860);
        window->show();
        QTRY_VERIFY(window->Activated());
    }

    QModelIndex indexOf(int position) const { return window->Tree().nodeAt(position)->index(); }

    // A point on the node's text.
    QPoint textPoint(int position) const
    {
        const QRect r = Ctl<QTreeView>(*window, "TreeView1")->visualRect(indexOf(position));
        return QPoint(r.left() + 6, r.center().y());
    }

    void clickNode(int position, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(Ctl<QTreeView>(*window, "TreeView1")->viewport(), button, {},
                          textPoint(position));
    }
};
