// The standard icons that the menu bar and a search field take when they are made: no image
// plugin is loaded for them until they are drawn, and then they are the style's own.

#include "LazyStandardIcons.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QtTest>

namespace
{
// Whether any image format plugin is mapped into this process.
bool imagePluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    return maps.readAll().contains("/imageformats/");
}
} // namespace

class TestLazyIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!imagePluginsLoaded());
        InstallLazyStandardIcons();
        InstallLazyStandardIcons(); // once only
        QVERIFY(qobject_cast<TLazyIconStyle *>(QApplication::style()));
        QVERIFY(!qobject_cast<TLazyIconStyle *>(
            static_cast<TLazyIconStyle *>(QApplication::style())->baseStyle()));
    }

    // First in order: nothing has drawn an icon yet.
    void aWindowWithMenuAndSearchLoadsNoPlugin()
    {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("Meny"));
        auto *field = new QLineEdit(&window);
        field->setClearButtonEnabled(true);
        window.setCentralWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.repaint();
        QVERIFY(!imagePluginsLoaded());
    }

    void iconsAreTheStylesOwn_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("clear") << int(QStyle::SP_LineEditClearButton);
        QTest::newRow("menu bar extension") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
        QTest::newRow("vertical extension") << int(QStyle::SP_ToolBarVerticalExtensionButton);
        QTest::newRow("not lazy") << int(QStyle::SP_DialogOkButton);
    }
    void iconsAreTheStylesOwn()
    {
        QFETCH(int, which);
        const auto pixmap = QStyle::StandardPixmap(which);
        auto *style = static_cast<TLazyIconStyle *>(QApplication::style());
        const QIcon lazy = style->standardIcon(pixmap);
        const QIcon own = style->baseStyle()->standardIcon(pixmap);
        QVERIFY(!lazy.isNull());
        QCOMPARE(lazy.actualSize(QSize(16, 16)), own.actualSize(QSize(16, 16)));
        const QImage drawn = lazy.pixmap(16, 16).toImage();
        QVERIFY(!drawn.isNull());
        QCOMPARE(drawn, own.pixmap(16, 16).toImage());
        // A copy draws the same.
        const QIcon copy = lazy;
        QCOMPARE(copy.pixmap(16, 16).toImage(), drawn);
    }
};

QTEST_MAIN(TestLazyIcons)
#include "tst_lazyicons.moc"
