#pragma once
// A temporary program folder with a small family, and the main window started in it.

#include "TestFiles.h"
#include "THform.h"
#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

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

    void start()
    {
        QDir::setCurrent(dir.path());
        window = std::make_unique<THform>(
            InstallSettings{QStringLiteral("Åsa"), QStringLiteral("Åsa Lindqvist"), QString()});
        window->resize(1200, 860);
        window->show();
        QTRY_VERIFY(window->Activated());
    }

    QModelIndex indexOf(int position) const
    {
        return window->Tree().nodeAt(position)->index();
    }

    // A point on the node's text.
    QPoint textPoint(int position) const
    {
        const QRect r = window->TreeView1->visualRect(indexOf(position));
        return QPoint(r.left() + 6, r.center().y());
    }

    void clickNode(int position, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(window->TreeView1->viewport(), button, {}, textPoint(position));
    }
};
