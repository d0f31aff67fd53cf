// Windows-1252 text: every byte maps to one character and back, the 32 bytes where the code
// page differs from Latin-1 carry its own characters, and what it cannot hold is refused.

#include "Win1252.h"

#include <QSet>
#include <QTest>

class TstWin1252 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyByteRoundTrips();
    void everyCharacterRoundTrips();
    void highRange_data();
    void highRange();
    void holdable_data();
    void holdable();
    void refusalMessageNamesTheCharacter();
    void cutShort();
};

// Builds the bytes 0x00 to 0xFF in order, so index b holds byte b; both round-trip tests start
// from it.
static QByteArray allBytes()
{
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    return all;
}

// Decodes all 256 bytes in one call, so a decoder that drops or merges bytes fails on the size
// check. The text must then encode back to the same bytes with ok set, and fitsWin1252 must agree.
void TstWin1252::everyByteRoundTrips()
{
    const QByteArray all = allBytes();
    const QString text = kv::fromWin1252(all);
    QCOMPARE(text.size(), 256);
    // ok starts false, so the check after the call passes only if toWin1252 sets it.
    bool ok = false;
    QCOMPARE(kv::toWin1252(text, &ok), all);
    QVERIFY(ok);
    QVERIFY(kv::fitsWin1252(text));
    // One byte at a time too, so that no neighbour hides a fault.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        QCOMPARE(kv::toWin1252(kv::fromWin1252(one)), one);
    }
}

void TstWin1252::everyCharacterRoundTrips()
{
    const QString text = kv::fromWin1252(allBytes());
    // A repeat in the set would mean two bytes decode to one character, which encoding could not
    // undo. With 256 distinct characters, the single-character round trips cover the other
    // direction.
    QSet<QChar> seen;
    for (QChar c : text) {
        QVERIFY2(!seen.contains(c), "two bytes map to one character");
        seen.insert(c);
        const QString one(c);
        QCOMPARE(kv::fromWin1252(kv::toWin1252(one)), one);
    }
}

void TstWin1252::highRange_data()
{
    // Each row pairs one byte with the code point it must decode to. The highRange slot checks the
    // pair both ways.
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("euro") << 0x80 << 0x20AC;
    QTest::newRow("low quote") << 0x82 << 0x201A;
    QTest::newRow("florin") << 0x83 << 0x0192;
    QTest::newRow("ellipsis") << 0x85 << 0x2026;
    QTest::newRow("S caron") << 0x8A << 0x0160;
    QTest::newRow("OE") << 0x8C << 0x0152;
    QTest::newRow("Z caron") << 0x8E << 0x017D;
    QTest::newRow("left quote") << 0x91 << 0x2018;
    QTest::newRow("en dash") << 0x96 << 0x2013;
    QTest::newRow("em dash") << 0x97 << 0x2014;
    QTest::newRow("trade mark") << 0x99 << 0x2122;
    QTest::newRow("s caron") << 0x9A << 0x0161;
    QTest::newRow("oe") << 0x9C << 0x0153;
    QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
    // The five bytes the code page leaves undefined keep their C1 control character.
    QTest::newRow("undefined 81") << 0x81 << 0x0081;
    QTest::newRow("undefined 8D") << 0x8D << 0x008D;
    QTest::newRow("undefined 8F") << 0x8F << 0x008F;
    QTest::newRow("undefined 90") << 0x90 << 0x0090;
    QTest::newRow("undefined 9D") << 0x9D << 0x009D;
    // Latin-1 around it, with the Swedish letters.
    QTest::newRow("7F") << 0x7F << 0x007F;
    QTest::newRow("no-break space") << 0xA0 << 0x00A0;
    QTest::newRow("A ring") << 0xC5 << 0x00C5;
    QTest::newRow("A diaeresis") << 0xC4 << 0x00C4;
    QTest::newRow("O diaeresis") << 0xD6 << 0x00D6;
    QTest::newRow("a ring") << 0xE5 << 0x00E5;
    QTest::newRow("a diaeresis") << 0xE4 << 0x00E4;
    QTest::newRow("o diaeresis") << 0xF6 << 0x00F6;
    QTest::newRow("y diaeresis") << 0xFF << 0x00FF;
}

void TstWin1252::highRange()
{
    QFETCH(int, byte);
    QFETCH(int, unicode);
    // One byte must give exactly one character with the row's code point, and that character must
    // encode to the same single byte.
    const QString text = kv::fromWin1252(QByteArray(1, char(byte)));
    QCOMPARE(text.size(), 1);
    QCOMPARE(int(text.at(0).unicode()), unicode);
    bool ok = false;
    QCOMPARE(kv::toWin1252(QString(QChar(unicode)), &ok), QByteArray(1, char(byte)));
    QVERIFY(ok);
}

void TstWin1252::holdable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    // Only read when fits is false; rows that fit carry 0.
    QTest::addColumn<int>("bad");          // first character without a byte
    QTest::addColumn<QByteArray>("bytes"); // what toWin1252 gives
    QTest::newRow("empty") << QString() << true << 0 << QByteArray();
    QTest::newRow("Swedish") << QStringLiteral("Åsa Öberg") << true << 0
                             << QByteArray("\xC5sa \xD6"
                                           "berg");
    QTest::newRow("euro") << QStringLiteral("5 €") << true << 0 << QByteArray("5 \x80");
    // Ł and ź have no byte and become '?', while ó is 0xF3; the first refused character is Ł
    // (0x0141).
    QTest::newRow("l stroke") << QStringLiteral("Łódź") << false << 0x0141
                              << QByteArray("?\xF3"
                                            "d?");
    QTest::newRow("arrow") << QStringLiteral("a→b") << false << 0x2192 << QByteArray("a?b");
    // U+0080 is a control character, but its byte holds the euro sign.
    QTest::newRow("C1 80") << QString(QChar(0x80)) << false << 0x80 << QByteArray("?");
    QTest::newRow("emoji") << QStringLiteral("x\U0001F600") << false << 0xD83D << QByteArray("x??");
}

void TstWin1252::holdable()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QFETCH(int, bad);
    QFETCH(QByteArray, bytes);
    QChar found;
    QCOMPARE(kv::fitsWin1252(text, &found), fits);
    if (!fits)
        QCOMPARE(int(found.unicode()), bad);
    // ok starts opposite to the expected result, so the comparison after the call fails unless
    // toWin1252 sets it either way.
    bool ok = !fits;
    QCOMPARE(kv::toWin1252(text, &ok), bytes);
    QCOMPARE(ok, fits);
}

void TstWin1252::refusalMessageNamesTheCharacter()
{
    // U+0142 has no byte in the code page. The message must quote it and begin with the fixed word
    // shown.
    const QString m = kv::win1252RefusalMessage(QChar(0x0142));
    QVERIFY(m.contains(QChar(0x0142)));
    QVERIFY(m.startsWith(QStringLiteral("Tecknet ")));
}

void TstWin1252::cutShort()
{
    // Both overloads cut. 300 bytes come down to ShortTextMax, and 255 bytes stay whole. 256 å
    // characters become 255, so the string overload counts characters.
    QCOMPARE(kv::cutShort(QByteArray(300, 'x')).size(), kv::ShortTextMax);
    QCOMPARE(kv::cutShort(QByteArray(255, 'x')), QByteArray(255, 'x'));
    QCOMPARE(kv::cutShort(QString(256, QChar(0xE5))), QString(255, QChar(0xE5)));
    QCOMPARE(kv::cutShort(QStringLiteral("kort")), QStringLiteral("kort"));
}

QTEST_APPLESS_MAIN(TstWin1252)
#include "tst_win1252.moc"
