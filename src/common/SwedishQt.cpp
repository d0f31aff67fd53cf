/*
 * Puts Qt's standard dialogs into Swedish. InstallSwedishQtTexts sets the Swedish default locale,
 * installs Qt's Swedish catalogue if it loads, then installs SwedishQtTexts, whose translate
 * answers a fixed set of texts looked up by context and source text. Qt asks the most recently
 * installed translator first and falls back to earlier ones on an empty answer, so these texts
 * override the catalogue only where they are listed.
 */
#include "SwedishQt.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>

QString SwedishQtTexts::translate(const char *context, const char *sourceText,
                                  const char *disambiguation, int n) const
{
    // The disambiguation and plural count play no part, so every variant of a listed text gets the
    // same Swedish.
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    // Built once, on the first lookup; each key is the context and the source text joined by '|',
    // the same form built below.
    static const QHash<QByteArray, QString> texts{
        {"QFileDialog|Look in:", QStringLiteral("Leta i:")},
        {"QFileDialog|&Open", QStringLiteral("&Öppna")},
        {"QFileDialog|&Save", QStringLiteral("&Spara")},
        {"QFileDialog|&Choose", QStringLiteral("&Välj")},
        {"QFileDialog|File &name:", QStringLiteral("Fil&namn:")},
        {"QFileDialog|Files of type:", QStringLiteral("Filer av typen:")},
        {"QFileDialog|Back", QStringLiteral("Bakåt")},
        {"QFileDialog|Forward", QStringLiteral("Framåt")},
        {"QFileDialog|Parent Directory", QStringLiteral("Mappen ovanför")},
        {"QFileDialog|Create New Folder", QStringLiteral("Skapa ny mapp")},
        {"QFileDialog|List View", QStringLiteral("Lista")},
        {"QFileDialog|Detail View", QStringLiteral("Detaljer")},
        {"QFileDialog|My Computer", QStringLiteral("Datorn")},
        {"QFileSystemModel|Computer", QStringLiteral("Datorn")},
        {"QFileSystemModel|My Computer", QStringLiteral("Datorn")},
        {"QPlatformTheme|Cancel", QStringLiteral("Avbryt")},
        {"QPlatformTheme|OK", QStringLiteral("OK")},
        {"QPlatformTheme|&Yes", QStringLiteral("&Ja")},
        {"QPlatformTheme|&No", QStringLiteral("&Nej")},
        {"QPlatformTheme|Save", QStringLiteral("Spara")},
        {"QPlatformTheme|Open", QStringLiteral("Öppna")},
        {"QPlatformTheme|Close", QStringLiteral("Stäng")},
        {"QColorDialog|&Pick Screen Color", QStringLiteral("&Hämta färg från skärmen")},
        {"QColorDialog|Cursor at %1, %2\nPress ESC to cancel",
         QStringLiteral("Pekaren vid %1, %2\nTryck Esc för att avbryta")},
        {"QFontDatabase|Any", QStringLiteral("Alla")},
        {"QAbstractFileIconProvider|Folder", QStringLiteral("Mapp")},
        {"QAbstractFileIconProvider|File", QStringLiteral("Fil")},
        {"QAbstractFileIconProvider|Drive", QStringLiteral("Enhet")},
        {"QAbstractFileIconProvider|%1 File", QStringLiteral("%1-fil")},
    };
    // A text not listed, such as context QFileDialog with "Open" without its ampersand, gives an
    // empty string here, so Qt keeps looking in the catalogue.
    return texts.value(QByteArray(context) + '|' + sourceText);
}

void InstallSwedishQtTexts()
{
    // Qt's own words from the locale too: the file dialog's file types (from the system's
    // MIME descriptions) and its dates. Our own files never format numbers by the locale.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    // Looked up last installed first: our few texts, then Qt's catalogue.
    static QTranslator catalogue;
    // Looks in Qt's translations folder for a file named from "qt", "_" and the Swedish locale,
    // such as qt_sv.qm; if none loads, only the fixed texts apply.
    if (catalogue.load(QLocale(QLocale::Swedish, QLocale::Sweden), QStringLiteral("qt"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&catalogue);
    // Both translators are static because the application holds only pointers to installed
    // translators, and these must outlive every later lookup.
    static SwedishQtTexts fill;
    QCoreApplication::installTranslator(&fill);
}
