// The editor's rules without a window: shrinking pictures, address checks, picture room
// at the caret and zoom texts.

#include "EditorRules.h"

#include <QTextCharFormat>
#include <QtTest>

class TestEditorRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shrinkToFit_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<QSize>("expected");
        // Five 5 % steps: 386.9, the first size strictly inside both limits.
        QTest::newRow("500x500 in 400x600")
            << QSize(500, 500) << QSize(400, 600) << false << QSize(387, 387);
        QTest::newRow("exactly the room")
            << QSize(400, 600) << QSize(400, 600) << false << QSize(400, 600);
        // 3 steps leave 600.1, not below 600; the fourth gives 81.45 x 570.2.
        QTest::newRow("too high only")
            << QSize(100, 700) << QSize(400, 600) << false << QSize(81, 570);
        // 18 steps: 99.31 x 39.72; truncated for the picture page, rounded here.
        QTest::newRow("truncating") << QSize(250, 100) << QSize(100, 100) << true << QSize(99, 39);
        QTest::newRow("rounding") << QSize(250, 100) << QSize(100, 100) << false << QSize(99, 40);
    }
    void shrinkToFit()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, room);
        QFETCH(bool, truncate);
        QFETCH(QSize, expected);
        QCOMPARE(
            kv::ShrinkToFit(picture, room.width(), room.height(),
                            truncate ? kv::ShrinkRounding::Truncate : kv::ShrinkRounding::Round),
            expected);
    }

    void emailAddress_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "anna@exempel.se" << true;
        QTest::newRow("no full stop after at") << "anna.berg@exempel" << false;
        QTest::newRow("no at sign") << "anna.exempel.se" << false;
        QTest::newRow("anything before at") << "a b.c@d.e" << true;
        QTest::newRow("full stop right after at") << "x@.y" << true;
    }
    void emailAddress()
    {
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        QCOMPARE(kv::IsEmailAddress(answer), accepted);
    }

    void webAddress_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("www gets http") << "www.kvistal.se"
                                       << "http://www.kvistal.se" << true;
        QTest::newRow("https kept") << "https://kvistal.se"
                                    << "https://kvistal.se" << true;
        QTest::newRow("http later refused") << "x http://kvistal.se"
                                            << "x http://kvistal.se" << false;
        QTest::newRow("capitals") << "HTTP://KVISTAL.SE"
                                  << "http://HTTP://KVISTAL.SE" << true;
        QTest::newRow("bare name") << "kvistal"
                                   << "http://kvistal" << true;
    }
    void webAddress()
    {
        QFETCH(QString, answer);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        QCOMPARE(kv::CompleteWebAddress(answer), target);
        QCOMPARE(kv::IsWebAddress(target), accepted);
    }

    void beginningsNeedMore_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("only the beginning") << "http://" << false;
        QTest::newRow("one more") << "http://a" << true;
        QTest::newRow("ftp.") << "FTP.sunet.se" << true;
        QTest::newRow("mailto") << "mailto:x" << true;
        QTest::newRow("none") << "htp://a" << false;
    }
    void beginningsNeedMore()
    {
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        QCOMPARE(kv::IsWebAddress(target), accepted);
    }

    void pictureRoom_data()
    {
        QTest::addColumn<QPoint>("caret");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<int>("alignment");
        const QSize client(800, 600);
        QTest::newRow("30 from top")
            << QPoint(0, 30) << QSize(790, 1130) << int(QTextCharFormat::AlignTop);
        QTest::newRow("30 from bottom")
            << QPoint(100, 570) << QSize(690, 1130) << int(QTextCharFormat::AlignBaseline);
        QTest::newRow("middle") << QPoint(300, 300) << QSize(490, 590)
                                << int(QTextCharFormat::AlignMiddle);
        // No width left at the right edge: the width at the left edge.
        QTest::newRow("right edge")
            << QPoint(795, 300) << QSize(790, 590) << int(QTextCharFormat::AlignMiddle);
        QTest::newRow("exactly 10 left")
            << QPoint(790, 300) << QSize(790, 590) << int(QTextCharFormat::AlignMiddle);
    }
    void pictureRoom()
    {
        QFETCH(QPoint, caret);
        QFETCH(QSize, room);
        QFETCH(int, alignment);
        QCOMPARE(kv::PictureLimits(caret, QSize(800, 600)), room);
        QCOMPARE(kv::PictureVerticalAlignment(caret.y(), 600), alignment);
    }

    void smallViewHeight()
    {
        // maxH never drops below 70.
        QCOMPARE(kv::PictureLimits(QPoint(0, 20), QSize(300, 40)).height(), 70);
    }

    void zoomText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("percent");
        QTest::newRow("80%") << "80%" << 80;
        QTest::newRow("500") << "500" << 500;
        QTest::newRow("blanks around") << " 80 " << 80;
        QTest::newRow("10") << "10" << 10;
        QTest::newRow("9%") << "9%" << 0;
        QTest::newRow("501") << "501" << 0;
        QTest::newRow("blank before %") << "80 %" << 0;
        QTest::newRow("two %") << "80%%" << 0;
        QTest::newRow("words") << "stor" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void zoomText()
    {
        QFETCH(QString, text);
        QFETCH(int, percent);
        QCOMPARE(kv::ZoomPercentFromText(text), percent);
    }
};

QTEST_GUILESS_MAIN(TestEditorRules)
#include "tst_editorrules.moc"
