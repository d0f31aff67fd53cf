/*
 * Writes a complete made-up family into an empty program folder: an ini file, a family tree of
 * seven people, a portrait and an optional text for each person, and, for two people, a list of
 * anniversaries. Each anniversary gets a formatted RTF text, captioned pictures with a picture
 * page and thumbnails, and sometimes a film or a tune. MakeDemoFamily drives the whole process.
 * The helpers in the anonymous namespace each write one kind of file and report failure by
 * throwing DataError. MakeDemoFamily catches that error in one place and deletes what was written.
 * RunMakeDemo wraps it all as a command-line mode that needs no display.
 */
#include "DemoFamily.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "DemoMedia.h"
#include "DemoPictures.h"
#include "KvRtf.h"
#include "Names.h"
#include "PicturePage.h"
#include "PictureTexts.h"
#include "Scramble.h"
#include "TreeStore.h"
#include "Win1252.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

namespace kv::demo
{

namespace
{

// One member of the demo family. Kind is passed to AllocateNodeNumber and picks the heading the
// node goes under; the owner at index 0 keeps 0 and becomes the root instead. About is left empty
// for the two people whose general text comes from an anniversary list.
struct Person {
    QString name;
    int kind; // 0 for the owner
    PersonDetails details;
    Look look;
    QString about; // the general text, HTML
};

// One picture of an anniversary. The scene is drawn at photo size, the file is written inside the
// Bilder folder, and the caption is drawn on the picture and also saved as its picture text.
struct Picture {
    Scene scene;
    QString file;
    QString caption;
};

// One anniversary. The title goes into the node's list file and html becomes the RTF text. For
// every anniversary but the first, the first picture also supplies the small picture in the text.
// Film and sound each add a folder.
struct Anniversary {
    QString title;
    QString html; // "[BILD]" marks where the small picture goes
    QList<Picture> pictures;
    bool film = false;
    bool sound = false;
};

// Encodes into memory at quality 88. If the save fails, the array stays empty, and writeFile then
// treats that as an error.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 88);
    return bytes;
}

// Writes the bytes atomically or throws DataError with a Swedish message. An empty array counts as
// a failure, so a failed encoding never leaves an empty file behind.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QString why;
    if (bytes.isEmpty() || !WriteFileAtomically(path, bytes, &why))
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva"), path, why));
}

// A formatted text from a little HTML; the placeholder paragraph "[BILD]" becomes an
// embedded picture, so the text carries a picture, its links and its table into RTF.
void writeText(const QString &anniversaryFolder, const QString &html, const QImage &picture)
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    doc.setHtml(html);
    // find returns only the first match, so only one placeholder per text becomes a picture. The
    // selection is removed and the picture goes into the now empty centred paragraph. Without a
    // placeholder, as in every person's general text, nothing is encoded, so an empty QImage is
    // allowed.
    const QTextCursor found = doc.find(QStringLiteral("[BILD]"));
    if (!found.isNull()) {
        QTextCursor cursor(found);
        cursor.removeSelectedText();
        const QTextImageFormat image = rtfPictureFormat(&doc, encode(picture, "PNG"));
        cursor.insertImage(image);
    }
    // The RTF goes into a file named Text.txt. A failed write throws, just as in writeFile.
    const QString path = anniversaryFolder + QStringLiteral("/Text.txt");
    QString why;
    if (!writeRtfFile(&doc, path, &why))
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva"), path, why));
}

// Writes each picture as a 1200x900 JPEG with its caption drawn on it and makes its thumbnail. It
// then writes the picture page listing all of them and the picture texts. Each caption is stored
// in the slot given by the picture's index k.
void writePictures(const QString &anniversaryFolder, const QList<Picture> &pictures)
{
    const QString folder = anniversaryFolder + QStringLiteral("/Bilder");
    EnsureFolder(folder);
    QList<PicturePageItem> items;
    QByteArray texts;
    const QSize photo(1200, 900);
    for (int k = 0; k < pictures.size(); ++k) {
        const QString file = folder + QLatin1Char('/') + pictures[k].file;
        writeFile(file, encode(DrawScene(pictures[k].scene, photo, pictures[k].caption), "JPG"));
        PicturePageItem item;
        QString why;
        // Shrunk as the picture page shrinks a picture the family adds.
        const QSize thumbnail =
            photo.scaled(PicturePageThumbnailSide, PicturePageThumbnailSide, Qt::KeepAspectRatio);
        // KeepAspectRatio fits the 4:3 photo inside a square; with a side of 160 it would become
        // 160x120. MakeThumbnail fills the item from the file just written, and a failure aborts
        // the whole demo.
        if (!MakeThumbnail(file, thumbnail, item, &why))
            throw DataError(why);
        item.path = QDir::toNativeSeparators(file);
        items.append(item);
        SetPictureText(texts, k, pictures[k].caption);
    }
    QString why;
    if (!WritePicturePage(folder + QStringLiteral("/bilder.rvf"), items, &why))
        throw DataError(why);
    // The texts buffer is brought to exactly PictureTextsFileSize bytes, padded with zero bytes or
    // cut, before it is saved for the anniversary folder.
    texts.resize(PictureTextsFileSize, '\0');
    SavePictureTexts(anniversaryFolder, texts);
}

// Draws 48 frames of 320x240 and stores them as an MJPEG AVI at 12 frames per second, so the film
// lasts four seconds. It then writes film.dat with one row whose heading is built from the
// genitive name.
void writeFilm(const QString &anniversaryFolder, const QString &nameGenitive)
{
    const QString folder = anniversaryFolder + QStringLiteral("/filmer");
    EnsureFolder(folder);
    QList<QImage> frames;
    const int count = 48;
    for (int i = 0; i < count; ++i)
        frames.append(DrawFilmFrame(i, count, QSize(320, 240)));
    const QString file = folder + QStringLiteral("/kvallsrodd.avi");
    writeFile(file, MakeMjpegAvi(frames, 12));
    writeFile(folder + QStringLiteral("/film.dat"),
              MediaListBytes(nameGenitive + QStringLiteral(" filmer"),
                             {{QStringLiteral("Kvällsrodd vid sommarstugan"),
                               QDir::toNativeSeparators(file)}}));
}

// Synthesises one tune as a 16-bit mono WAV at 22050 Hz and lists it in ljud.dat. Birthday picks
// the song and its file name; otherwise the bells tune is used.
void writeSound(const QString &anniversaryFolder, const QString &nameGenitive, bool birthday)
{
    const QString folder = anniversaryFolder + QStringLiteral("/ljud");
    EnsureFolder(folder);
    const int rate = 22050;
    // Two tunes in C major; the birthday one is the first line of "Ja, må hon leva".
    const double C = 261.63, D = 293.66, E = 329.63, F = 349.23, G = 392.00, A = 440.00;
    // Each pair is a frequency in Hz and a length in ms. A frequency of 0 is a rest that MakeTune
    // fills with silence, and C * 2 is C an octave up. The bells last 4400 ms; the song lasts 3600
    // ms, which is 79380 samples at 22050 Hz.
    const QList<QPair<double, int>> bells{{G, 250},     {E, 250}, {C, 500}, {E, 250}, {G, 250},
                                          {C * 2, 700}, {0, 150}, {A, 250}, {G, 250}, {F, 250},
                                          {E, 250},     {D, 250}, {C, 800}};
    const QList<QPair<double, int>> song{{C, 300}, {C, 150}, {C, 300}, {D, 150},
                                         {E, 450}, {E, 450}, {D, 300}, {D, 150},
                                         {D, 300}, {E, 150}, {F, 450}, {F, 450}};
    const QString file = folder + (birthday ? QStringLiteral("/ja-ma-hon-leva.wav")
                                            : QStringLiteral("/spelpipa.wav"));
    writeFile(file, MakeWav(MakeTune(birthday ? song : bells, rate), rate));
    writeFile(
        folder + QStringLiteral("/ljud.dat"),
        MediaListBytes(nameGenitive + QStringLiteral(" ljudfiler"),
                       {{birthday ? QStringLiteral("Ja, må hon leva") : QStringLiteral("Spelpipan"),
                         QDir::toNativeSeparators(file)}}));
}

// HTML table appended at the end of the owner's general anniversary text.
const QString FamilyTable =
    QStringLiteral("<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">"
                   "<tr><td><b>Namn</b></td><td><b>Född</b></td><td><b>Yrke</b></td></tr>"
                   "<tr><td>Erik Lindqvist</td><td>1921</td><td>Skogsarbetare</td></tr>"
                   "<tr><td>Karin Lindqvist</td><td>1924</td><td>Sömmerska</td></tr>"
                   "<tr><td>Elsa Lindqvist</td><td>1952</td><td>Lärare</td></tr>"
                   "<tr><td>Anna Maria</td><td>1979</td><td>Sjuksköterska</td></tr></table>");

} // namespace

// Refuses when Kvdata or Kvistal.ini exists in any letter case. Everything after that check runs
// in one try block, so any DataError thrown by a helper removes the data folder and the ini before
// returning false.
bool MakeDemoFamily(const QString &programFolderIn, QString *error)
{
    // Made absolute so that the paths built from it, and the folder named in the error, do not
    // depend on the current directory.
    const QString programFolder = QDir(programFolderIn).absolutePath();
    const QDir dir(programFolder);
    if (QFileInfo::exists(FindFileNoCase(programFolder, QStringLiteral("Kvdata"))) ||
        QFileInfo::exists(FindFileNoCase(programFolder, QStringLiteral("Kvistal.ini")))) {
        if (error)
            *error = QStringLiteral("Det finns redan en släkt i %1.\n"
                                    "Demosläkten skrivs bara i en ny, tom mapp.")
                         .arg(QDir::toNativeSeparators(programFolder));
        return false;
    }

    try {
        EnsureFolder(programFolder);
        const QString owner = QString::fromUtf16(OwnerFirstName);
        // The ini is written first. It names the owner by first and full name and leaves the
        // update address empty.
        writeFile(dir.filePath(QStringLiteral("Kvistal.ini")),
                  QStringLiteral("[Owner]\nFirstName=%1\nFullName=%2\n[Update]\nFolderAddress=\n")
                      .arg(owner, QString::fromUtf16(OwnerFullName))
                      .toUtf8());

        const QString data = DataFolderOf(programFolder);
        EnsureFolder(data);
        FamilyTree tree(data);
        // The slot table is set to SlotCount zero bytes, and the owner's root node is made, before
        // any other node is added. The stored password is the owner's first name as Windows-1252
        // bytes, passed through ScrambleText.
        tree.SlotTable.fill('\0', SlotCount);
        tree.EnsureRootNode(owner);
        tree.StoredPassword = ScrambleText(toWin1252(owner));
        QStandardItem *root = tree.model()->item(0);

        // Order matters here. Index 0 must be the owner and index 2 the elder daughter, because
        // placed is built in the same order and writeDays later looks up placed[2].
        const QList<Person> people{
            {owner,
             0,
             {"1952-03-14", "", "Lärare"},
             {QColor(120, 150, 190), QColor(170, 120, 60), QColor(60, 110, 160), true},
             {}},
            {"Bo",
             KindSpouse,
             {"1950-08-02", "", "Snickare"},
             {QColor(150, 170, 130), QColor(90, 70, 50), QColor(110, 80, 60), false, false, true},
             "<p>Bo har byggt det mesta i sommarstugan själv, <i>bryggan</i> också.</p>"},
            {"Anna Maria",
             KindChild,
             {"1979-06-01", "", "Sjuksköterska"},
             {QColor(200, 170, 150), QColor(200, 150, 60), QColor(170, 60, 80), true},
             {}},
            {"Per",
             KindChild,
             {"1982-11-20", "", "Elektriker"},
             {QColor(140, 160, 200), QColor(60, 45, 30), QColor(50, 120, 80)},
             "<p>Per arbetar som <b>elektriker</b> i Jönköping och spelar fotboll på "
             "fritiden.</p>"},
            {"Lisa",
             KindSibling,
             {"1955-04-09", "", "Bibliotekarie"},
             {QColor(190, 160, 200), QColor(120, 60, 40), QColor(90, 90, 160), true},
             "<p>Lisa, Elsas syster, har skött stadsbiblioteket i Vadstena i trettio år.</p>"},
            {"Karin",
             KindMother,
             {"1924-05-17", "2008-02-03", "Sömmerska"},
             {QColor(200, 190, 160), {}, QColor(120, 60, 90), true, true},
             "<p>Karin sydde brudklänningar åt halva socknen. Hennes symaskin står kvar i "
             "stugan.</p>"},
            {"Erik",
             KindFather,
             {"1921-01-02", "1999-11-30", "Skogsarbetare"},
             {QColor(170, 180, 150), {}, QColor(70, 90, 60), false, true, true},
             "<p>Erik arbetade i skogarna kring Tranås hela sitt liv.</p>"},
        };

        // The tree: headings under the owner for spouse, children and siblings, and the
        // parents under headings beside the owner.
        auto heading = [&](QStandardItem *parent, const QString &text) {
            // Headings get node value 0. A null parent puts the heading at the top level of the
            // model, beside the owner's root, which is where Mor and Far go.
            QStandardItem *node = FamilyTree::makeNode(text, 0);
            if (parent)
                parent->appendRow(node);
            else
                tree.model()->appendRow(node);
            return node;
        };
        QStandardItem *spouses = heading(root, QStringLiteral("Gift med/Sambo"));
        QStandardItem *children = heading(root, QStringLiteral("Barn"));
        QStandardItem *siblings = heading(root, QStringLiteral("Syskon"));
        QStandardItem *mother = heading(nullptr, QStringLiteral("Mor"));
        QStandardItem *father = heading(nullptr, QStringLiteral("Far"));
        // placed[i] pairs people[i] with its node and folder number. It starts with the root,
        // which has number 0 for the owner.
        QList<QPair<QStandardItem *, int>> placed{{root, 0}}; // node and its number
        for (int i = 1; i < people.size(); ++i) {
            const Person &p = people[i];
            // Each person after the owner gets a number by kind and is appended under the heading
            // for that kind. Any kind other than spouse, child, sibling or mother falls through to
            // Far.
            const int value = tree.AllocateNodeNumber(p.kind);
            QStandardItem *under = p.kind == KindSpouse    ? spouses
                                   : p.kind == KindChild   ? children
                                   : p.kind == KindSibling ? siblings
                                   : p.kind == KindMother  ? mother
                                                           : father;
            QStandardItem *node = FamilyTree::makeNode(p.name, value);
            under->appendRow(node);
            // The number kept for folders is the number part from SplitImageIndex, not the raw
            // allocated value.
            placed.append({node, SplitImageIndex(value).number});
        }
        // Details are set only once every node is in the model, matched to people by index. The
        // tree is saved before any person's files are written.
        for (int i = 0; i < people.size(); ++i)
            tree.setDetailsAt(tree.positionOf(placed[i].first), people[i].details);
        tree.SaveTree();

        // Each person: a portrait and a general text.
        const QImage smallPicture = DrawScene(Scene::Cottage, QSize(300, 200));
        for (int i = 0; i < people.size(); ++i) {
            // Each node folder gets a portrait named after the number, for example 5.jpg for
            // number 5. Anniversary folder 0 is created even for people without a general text.
            const int number = placed[i].second;
            const QString node = NodeFolderOf(data, number);
            EnsureFolder(AnniversaryFolderOf(node, 0));
            writeFile(node + QLatin1Char('/') + QString::number(number) + QStringLiteral(".jpg"),
                      encode(DrawPortrait(people[i].look), "JPG"));
            // The owner and the elder daughter have no about text here; writeDays writes their
            // anniversary 0 text instead.
            if (!people[i].about.isEmpty())
                writeText(AnniversaryFolderOf(node, 0), people[i].about, QImage());
        }

        // The owner and the elder daughter have anniversaries with texts and pictures.
        const QList<Anniversary> ownerDays{
            {QStringLiteral("Allmänt om ") + owner,
             QStringLiteral(
                 "<p align=\"center\"><span style=\"font-size:16pt\"><b>Elsa "
                 "Lindqvist</b></span></p>"
                 "<p>Född i <b>Tranås</b> 1952. Lärare i svenska och historia i Vadstena i "
                 "nästan fyrtio år. Elsa har <span style=\"color:#a00000\"><b>alltid älskat"
                 "</b></span> släktforskning, och det var hon som började skriva in släkten "
                 "här.</p><p align=\"center\">[BILD]</p>"
                 "<p>Sommarstugan vid Vättern har varit släktens samlingsplats sedan 1960.</p>"
                 "<p>Mer om släkten finns på <a href=\"https://example.org/lindqvist\">"
                 "släktens hemsida</a>.</p><p><b>Fyra generationer i korthet:</b></p>") +
                 FamilyTable,
             {{Scene::Midsummer, QStringLiteral("midsommar.jpg"),
               QStringLiteral("Midsommar på Öland 1985")},
              {Scene::Cottage, QStringLiteral("stugan.jpg"),
               QStringLiteral("Sommarstugan vid Vättern")},
              {Scene::Garden, QStringLiteral("tradgarden.jpg"),
               QStringLiteral("Äppelträdet i trädgården")}},
             true,
             true},
            {QStringLiteral("Bröllopsdagen 1976"),
             QStringLiteral(
                 "<p align=\"center\"><span style=\"font-size:16pt\"><b>Bröllopet</b></span></p>"
                 "<p>Elsa och Bo gifte sig i <i>Vadstena klosterkyrka</i> den 12 juni "
                 "1976. Karin hade sytt brudklänningen.</p><p align=\"center\">[BILD]</p>"
                 "<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">"
                 "<tr><td><b>Tid</b></td><td><b>Vad</b></td></tr>"
                 "<tr><td>14.00</td><td>Vigsel i kyrkan</td></tr>"
                 "<tr><td>16.00</td><td>Middag på stadshotellet</td></tr>"
                 "<tr><td>21.00</td><td>Dans</td></tr></table>"
                 "<p>Se även <a href=\"https://sv.wikipedia.org/wiki/Vadstena_klosterkyrka\">"
                 "Vadstena klosterkyrka</a>.</p>"),
             {{Scene::Wedding, QStringLiteral("brollopet.jpg"),
               QStringLiteral("Bröllopet i Vadstena 1976")}},
             false,
             false},
            {QStringLiteral("60-årsdagen 2012"),
             QStringLiteral(
                 "<p align=\"center\"><span style=\"font-size:16pt\"><b>Elsa 60 år</b></span></p>"
                 "<p>Kalaset hölls i trädgården med <b>fyrtio gäster</b>. Per "
                 "höll tal och alla sjöng.</p><p align=\"center\">[BILD]</p>"
                 "<p>På bordet stod:</p><ul><li>Sill och nypotatis</li>"
                 "<li>Jordgubbstårta</li><li>Kaffe med sju sorters kakor</li></ul>"
                 "<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">"
                 "<tr><td><b>Present</b></td><td><b>Från</b></td></tr>"
                 "<tr><td>Ett äppelträd</td><td>Anna Maria och Per</td></tr>"
                 "<tr><td>En resa till Öland</td><td>Bo</td></tr></table>"
                 "<p>Bilderna finns också på <a href=\"https://example.org/asa60\">"
                 "kalassidan</a>.</p>"),
             {{Scene::Garden, QStringLiteral("kalaset.jpg"),
               QStringLiteral("Kalaset i trädgården")}},
             false,
             true},
        };
        const QList<Anniversary> annaDays{
            {QStringLiteral("Allmänt om Anna Maria"),
             QStringLiteral("<p align=\"center\"><span style=\"font-size:16pt\"><b>Anna Maria "
                            "Lindqvist</b></span></p>"
                            "<p>Född en varm sommardag 1979 i <i>Vadstena</i>. Hon har alltid "
                            "<span style=\"color:#a00000\"><b>älskat</b></span> att simma, och "
                            "blev sjuksköterska som sin mormors syster.</p>"
                            "<p align=\"center\">[BILD]</p>"
                            "<p>Mer om släkten finns på <a href=\"https://example.org/lindqvist\">"
                            "släktens hemsida</a>.</p>"),
             {{Scene::Cottage, QStringLiteral("bryggan.jpg"),
               QStringLiteral("Simskola vid bryggan")}},
             false,
             false},
            {QStringLiteral("Studenten 1998"),
             QStringLiteral(
                 "<p align=\"center\"><span style=\"font-size:16pt\"><b>Studenten</b></span></p>"
                 "<p>Anna Maria tog studenten från <b>Katedralskolan</b> i Linköping "
                 "den 5 juni 1998.</p><p align=\"center\">[BILD]</p>"
                 "<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\">"
                 "<tr><td><b>Ämne</b></td><td><b>Betyg</b></td></tr>"
                 "<tr><td>Biologi</td><td>MVG</td></tr>"
                 "<tr><td>Kemi</td><td>VG</td></tr></table>"
                 "<p>Skolan: <a href=\"https://example.org/katedral\">Katedralskolan</a>.</p>"),
             {{Scene::Graduation, QStringLiteral("studenten.jpg"),
               QStringLiteral("Studenten 1998")}},
             false,
             true},
        };

        // Writes bemdar.dat with one Windows-1252 title per CRLF line, where title k belongs to
        // anniversary folder k. Each anniversary then gets its text, pictures and optional film
        // and sound. Every entry must have at least one picture, because the first one is read.
        auto writeDays = [&](int number, const QString &name, const QList<Anniversary> &days) {
            const QString node = NodeFolderOf(data, number);
            QByteArray list;
            for (const Anniversary &day : days)
                list += toWin1252(day.title) + "\r\n";
            writeFile(node + QStringLiteral("/bemdar.dat"), list);
            const QString genitive = MakeGenitive(name);
            for (int k = 0; k < days.size(); ++k) {
                const QString folder = AnniversaryFolderOf(node, k);
                EnsureFolder(folder);
                writeText(folder, days[k].html,
                          k == 0 ? smallPicture
                                 : DrawScene(days[k].pictures.first().scene, QSize(300, 200),
                                             days[k].pictures.first().caption));
                writePictures(folder, days[k].pictures);
                if (days[k].film)
                    writeFilm(folder, genitive);
                if (days[k].sound)
                    writeSound(folder, genitive, k > 0);
            }
        };
        // The owner's node is number 0, the root. The daughter's number comes from placed[2],
        // which holds only while people[2] is the daughter.
        writeDays(0, owner, ownerDays);
        writeDays(placed[2].second, people[2].name, annaDays);
    } catch (const DataError &e) {
        // Half a demo would be taken for a family at the next start; neither existed before,
        // so what was written goes again.
        QDir(DataFolderOf(programFolder)).removeRecursively();
        QFile::remove(dir.filePath(QStringLiteral("Kvistal.ini")));
        // The message is the Swedish sentence followed by the text of the failure that was caught.
        if (error)
            *error =
                QStringLiteral("Demosläkten kunde inte skrivas; inget av den har lämnats kvar.\n") +
                e.message();
        return false;
    }
    return true;
}

} // namespace kv::demo

// Expects exactly three arguments: the program, the mode option and the folder. It exits with 0
// for help or success, 2 for wrong usage, and 1 when MakeDemoFamily fails.
int kv::demo::RunMakeDemo(int argc, char *argv[])
{
    // Drawing the pictures needs fonts but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable must be set before this line, because this is where the GUI
    // application is constructed.
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    const char *usage = "Användning: Kvistal --make-demo MAPP\n";
    // value(2) gives an empty string when fewer arguments were passed, so the checks below never
    // index out of range.
    const QString folder = args.value(2);
    // Help is shown only when it is the sole argument after the mode; it goes to standard output
    // with exit code 0.
    if (args.size() == 3 && (folder == QLatin1String("--help") || folder == QLatin1String("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // An option is never taken for the folder's name.
    if (args.size() != 3 || folder.startsWith(QLatin1Char('-'))) {
        std::fputs(usage, stderr);
        return 2;
    }
    QString error;
    if (!MakeDemoFamily(args.at(2), &error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    // Reports the folder as an absolute path with native separators, the same form MakeDemoFamily
    // resolved it to.
    std::printf("Demosläkten finns nu i %s\n",
                qUtf8Printable(QDir::toNativeSeparators(QDir(args.at(2)).absolutePath())));
    return 0;
}
