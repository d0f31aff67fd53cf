// The password scrambler. Expected bytes are built here from the named constants
// and the rule as written, not by calling the code under test.

#include "Scramble.h"

#include <QTest>

using kv::ScrambleEscape;
using kv::ScrambleOffsetBound;
using kv::ScrambleOffsetStart;

static_assert(ScrambleOffsetStart < ScrambleOffsetBound, "the start lies below the bound");
static_assert(ScrambleEscape == 0xFF, "the escape byte is 255");

namespace
{

constexpr int S = ScrambleOffsetStart;
constexpr int B = ScrambleOffsetBound;
constexpr int Period = B - S + 1; // the offset takes every value from S to B

// The offset that applies to the input byte at `position`.
int offsetAt(int position)
{
    return S + position % Period;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

class TstScramble : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scramble_data();
    void scramble();
    void storedForm_data();
    void storedForm();
    void sameTwice();
    void longHighInputIsCut();
};

void TstScramble::scramble_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one letter") << QByteArray("A") << bytes({'A' + S});
    QTest::newRow("offset advances")
        << QByteArray("abc") << bytes({'a' + S, 'b' + S + 1, 'c' + S + 2});

    // A byte whose sum passes 255 is written as the escape byte and the byte unchanged.
    QTest::newRow("escape at first byte") << bytes({256 - S}) << bytes({0xFF, 256 - S});
    QTest::newRow("escape of 0xFF") << bytes({0xFF}) << bytes({0xFF, 0xFF});
    // A sum of exactly 255 is the plain byte 0xFF, without escape.
    QTest::newRow("sum 255 at first byte") << bytes({255 - S}) << bytes({0xFF});
    QTest::newRow("sum 255 at third byte")
        << bytes({'x', 'y', 255 - (S + 2)}) << bytes({'x' + S, 'y' + S + 1, 0xFF});
    // The offset still advances past an escaped byte.
    QTest::newRow("offset advances through escape")
        << bytes({0xFF, 'a', 0xFF, 'b'})
        << bytes({0xFF, 0xFF, 'a' + S + 1, 0xFF, 0xFF, 'b' + S + 3});
    // Swedish letters in Windows-1252: å 0xE5, ä 0xE4, ö 0xF6.
    QTest::newRow("swedish letters") << QByteArray("\xE5\xE4\xF6") << [] {
        QByteArray e;
        const int in[3] = {0xE5, 0xE4, 0xF6};
        for (int i = 0; i < 3; ++i) {
            if (in[i] + S + i <= 255) {
                e.append(char(in[i] + S + i));
            } else {
                e.append(char(0xFF));
                e.append(char(in[i]));
            }
        }
        return e;
    }();

    // After the bound the offset begins again at the start value.
    {
        QByteArray in(Period + 2, 'a');
        QByteArray e;
        for (int i = 0; i < Period; ++i)
            e.append(char('a' + S + i));
        e.append(char('a' + S));     // wrapped
        e.append(char('a' + S + 1)); // and goes on
        QTest::newRow("wraps after the bound") << in << e;
    }
    // A byte that escapes only at the high offsets: plain near the start, escaped near the
    // bound, plain again after the wrap.
    {
        const int b = 255 - B + 1; // escapes at offset B only
        QByteArray in(Period + 1, char(b));
        QByteArray e;
        for (int i = 0; i < Period - 1; ++i)
            e.append(char(b + S + i));
        e.append(char(0xFF));
        e.append(char(b));     // offset B
        e.append(char(b + S)); // offset S again
        QTest::newRow("wrap through an escape") << in << e;
    }
}

void TstScramble::scramble()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(kv::ScrambleText(input), expected);
}

// Passwords as every installation has stored them: literal bytes, so that a change of the
// offset's start or bound (which would lock every family out) fails here.
void TstScramble::storedForm_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("Elsa") << QByteArray("Elsa") << QByteArray::fromHex("4C747C6B");
    QTest::newRow("sum exactly 255") << QByteArray("Bj\xF6rn") << QByteArray::fromHex("4972FF7C79");
    QTest::newRow("escape at the end")
        << QByteArray("Pelle\xF6") << QByteArray::fromHex("576D757670FFF6");
    QTest::newRow("escape in the middle") << QByteArray("\xC5\xC4\xD6\xE5\xE4\xF6\xC5\xC4\xD6")
                                          << QByteArray::fromHex("CCCCDFEFEFFFF6D2D2E5");
    QTest::newRow("twelve bytes") << QByteArray("Kristoffer B")
                                  << QByteArray::fromHex("527A727D7F7B737474823154");
    QTest::newRow("past the bound")
        << QByteArray("abcdefghijklmnopqrstuvwxyz")
        << QByteArray::fromHex("686A6C6E70727476787A7C7E80828486888A8C8E9092947F8183");
}

void TstScramble::storedForm()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, stored);
    QCOMPARE(kv::ScrambleText(input), stored);
}

void TstScramble::sameTwice()
{
    const QByteArray in("L\xF6senord \xC5\xE4");
    QCOMPARE(kv::ScrambleText(in), kv::ScrambleText(in));
}

void TstScramble::longHighInputIsCut()
{
    // 200 high letters: most escape, so the output would pass 255 bytes.
    const QByteArray in(200, char(0xF6));
    QByteArray e;
    for (int i = 0; i < in.size(); ++i) {
        if (0xF6 + offsetAt(i) <= 255) {
            e.append(char(0xF6 + offsetAt(i)));
        } else {
            e.append(char(0xFF));
            e.append(char(0xF6));
        }
    }
    QVERIFY(e.size() > 255);
    const QByteArray out = kv::ScrambleText(in);
    QCOMPARE(out.size(), 255);
    QCOMPARE(out, e.left(255));

    // An input of 255 bytes that all escape is cut in the middle of its pairs.
    const QByteArray all(255, char(0xFF));
    const QByteArray cut = kv::ScrambleText(all);
    QCOMPARE(cut, QByteArray(255, char(0xFF)));
}

QTEST_APPLESS_MAIN(TstScramble)
#include "tst_scramble.moc"
