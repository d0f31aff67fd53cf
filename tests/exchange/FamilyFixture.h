#pragma once
// A small family written to disk the way the program keeps it, with every kind of relation,
// dates typed in different ways, texts, pictures, a film and a sound.
//
//   Åsa (root)                         Mor
//     Gift med/Sambo: Bo                 Karin
//     Barn: Anna Maria                   Mor: Elsa   (Karin's mother)
//             Far: Olle  (Per's father)Far
//           Per                          Erik
//     Syskon: Lisa
//               Gift med/Sambo: Sven
//               Barn: Kalle
//                     Nils
//                     Mor: Greta (Kalle's mother)

#include "DataFolder.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "TestFiles.h"
#include "TreeStore.h"
#include "Win1252.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace fixture
{

inline QByteArray jpeg(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QPainter(&image).fillRect(0, 0, w / 3, h / 3, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

inline QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// RTF with å ä ö as the editor writes them, bold, a paragraph of only a picture, and a link.
inline QByteArray annaText()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QByteArrayLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                             "\\pard\\f0\\fs20 F\\'f6dd i Vadstena. Hon har alltid \\b "
                             "\\'e4lskat\\b0  att simma.\\par"
                             "\\pard{\\pict\\pngblip ") +
           png.toHex() +
           QByteArrayLiteral("}\\par"
                             "\\pard Mer p\\'e5 {\\field{\\*\\fldinst HYPERLINK "
                             "\"https://example.org/lindqvist\"}"
                             "{\\fldrslt sl\\'e4ktens \\b hemsida\\b0}}.\\par}");
}

// One paragraph far longer than a GEDCOM 5.5.1 line, an address with @, a second line.
inline QString asaLongParagraph()
{
    QString text;
    for (int i = 0; text.size() < 700; ++i)
        text += QStringLiteral("Sommaren %1 på Öland var lång och varm. ").arg(1960 + i);
    return text.trimmed();
}

inline QByteArray asaText()
{
    return "{\\rtf1\\ansi\\ansicpg1252 " + kv::toWin1252(asaLongParagraph()) +
           "\\par Skriv till asa@example.se\\par}";
}

inline QStandardItem *add(QStandardItem *parent, const QString &text, int image,
                          const kv::PersonDetails &details = {})
{
    QStandardItem *node = kv::FamilyTree::makeNode(text, image);
    if (image > 0) {
        QByteArray record = node->data(kv::RecordRole).toByteArray();
        kv::SetRecordDetails(record, details);
        node->setData(record, kv::RecordRole);
    }
    parent->appendRow(node);
    return node;
}

// Writes the family into `programFolder`/Kvdata; false when a file could not be written.
inline bool WriteFamily(const QString &programFolder)
{
    using namespace kv;
    const QString data = DataFolderOf(programFolder);
    if (!QDir().mkpath(data))
        return false;
    FamilyTree tree(data);
    QStandardItemModel *model = tree.model();
    QStandardItem *asa = FamilyTree::makeNode(QStringLiteral("Åsa"), RootImageIndex);
    model->appendRow(asa);
    {
        QByteArray record = asa->data(RecordRole).toByteArray();
        SetRecordDetails(record,
                         {QStringLiteral("1952-03-14"), QString(), QStringLiteral("Lärare")});
        asa->setData(record, RecordRole);
    }
    QStandardItem *gift = add(asa, QStringLiteral("Gift med/Sambo"), 0);
    add(gift, QStringLiteral("Bo"), 3001, {QStringLiteral("1/3 1950"), QString(), QString()});
    QStandardItem *barn = add(asa, QStringLiteral("Barn"), 0);
    QStandardItem *anna =
        add(barn, QStringLiteral("Anna Maria"), 1002,
            {QStringLiteral("1979-06"), QString(), QStringLiteral("Sjuksköterska")});
    add(add(anna, QStringLiteral("Far"), 0), QStringLiteral("Olle"), 5008);
    add(barn, QStringLiteral("Per"), 1003, {QStringLiteral("1 mars 1981"), QString(), QString()});
    QStandardItem *syskon = add(asa, QStringLiteral("Syskon"), 0);
    QStandardItem *lisa = add(syskon, QStringLiteral("Lisa"), 2004,
                              {QStringLiteral("ca 1955"), QString(), QString()});
    add(add(lisa, QStringLiteral("Gift med/Sambo"), 0), QStringLiteral("Sven"), 3010);
    QStandardItem *lisasBarn = add(lisa, QStringLiteral("Barn"), 0);
    add(lisasBarn, QStringLiteral("Kalle"), 1009,
        {QStringLiteral("29/2 1980"), QString(), QString()});
    // Kalle's mother, entered when Nils was there already: the heading stands after Nils
    // but belongs to the first person of the heading.
    add(lisasBarn, QStringLiteral("Nils"), 1012);
    add(add(lisasBarn, QStringLiteral("Mor"), 0), QStringLiteral("Greta"), 4013);
    QStandardItem *mor = FamilyTree::makeNode(QStringLiteral("Mor"), 0);
    model->appendRow(mor);
    add(mor, QStringLiteral("Karin"), 4005,
        {QStringLiteral("1925"), QStringLiteral("våren 2001"), QString()});
    add(add(mor, QStringLiteral("Mor"), 0), QStringLiteral("Elsa"), 4011);
    QStandardItem *far = FamilyTree::makeNode(QStringLiteral("Far"), 0);
    model->appendRow(far);
    add(far, QStringLiteral("Erik"), 5006,
        {QStringLiteral("1921-01-02"), QStringLiteral("30.11.1999"),
         QStringLiteral("Skogsarbetare")});
    for (int n : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13})
        tree.SlotTable[n] = char(n);
    try {
        tree.SaveTree();
    } catch (const DataError &e) {
        qWarning("%s", qPrintable(e.message()));
        return false;
    }
    bool ok = true;

    // Åsa: a portrait too short to count, and a long text.
    ok = ok && WriteFile(data + QStringLiteral("/Nod0/0.jpg"), QByteArray(100, 'x'));
    ok = ok && WriteFile(data + QStringLiteral("/Nod0/bem0/Text.txt"), asaText());

    // Anna Maria: portrait, general text and two pictures (one listed but gone), and an
    // anniversary with a film and a sound.
    const QString nod2 = data + QStringLiteral("/Nod2");
    ok = ok && WriteFile(nod2 + QStringLiteral("/2.jpg"), jpeg(60, 80, QColor(200, 160, 112)));
    ok = ok &&
         WriteFile(nod2 + QStringLiteral("/bemdar.dat"),
                   toWin1252(QStringLiteral("Allmänt om Anna Maria\r\n \r\nStudenten 1998\r\n")));
    ok = ok && WriteFile(nod2 + QStringLiteral("/bem0/Text.txt"), annaText());
    const QString pictures = nod2 + QStringLiteral("/bem0/Bilder");
    ok = ok && WriteFile(pictures + QStringLiteral("/midsommar.jpg"),
                         jpeg(320, 240, QColor(96, 144, 192)));
    ok = ok && WriteFile(pictures + QStringLiteral("/båt på sjön.jpg"),
                         jpeg(200, 150, QColor(112, 160, 96)));
    QList<PicturePageItem> items = {
        {QStringLiteral("C:\\Kvistal\\Kvdata\\Nod2\\bem0\\Bilder\\midsommar.jpg"), QByteArray(),
         QSize()},
        {pictures + QStringLiteral("/båt på sjön.jpg"), QByteArray(), QSize()},
        {QStringLiteral("C:\\Kvistal\\Kvdata\\Nod2\\bem0\\Bilder\\borta.jpg"), QByteArray(),
         QSize()},
    };
    QString error;
    ok = ok && WritePicturePage(pictures + QStringLiteral("/bilder.rvf"), items, &error);
    QByteArray texts(PictureTextsFileSize, '\0');
    SetPictureText(texts, 0, QStringLiteral("Midsommar på Öland"));
    SetPictureText(texts, 2, QStringLiteral("Borta"));
    ok = ok && SavePictureTexts(nod2 + QStringLiteral("/bem0"), texts);

    const QString bem1 = nod2 + QStringLiteral("/bem1");
    ok = ok && WriteFile(bem1 + QStringLiteral("/filmer/flak.mp4"), noise(300000, 7));
    ok = ok && WriteFile(bem1 + QStringLiteral("/filmer/film.dat"),
                         toWin1252(QStringLiteral(
                             "2\r\n2\r\nAnna Marias filmer\r\n\r\nStudentflaket\r\n"
                             "C:\\Kvistal\\Kvdata\\Nod2\\bem1\\filmer\\flak.mp4\r\n")));
    ok = ok && WriteFile(bem1 + QStringLiteral("/ljud/sång.mp3"), noise(5000, 11));
    ok = ok && WriteFile(bem1 + QStringLiteral("/ljud/ljud.dat"),
                         toWin1252(QStringLiteral(
                             "2\r\n3\r\nAnna Marias ljudfiler\r\n\r\nSången\r\n"
                             "C:\\Kvistal\\Kvdata\\Nod2\\bem1\\ljud\\sång.mp3\r\n\r\n\r\n")));

    // Karin: a titled anniversary without any media.
    ok = ok && WriteFile(data + QStringLiteral("/Nod5/bemdar.dat"),
                         toWin1252(QStringLiteral("Allmänt om Karin\r\nBröllop 1948\r\n")));
    return ok;
}

} // namespace fixture
