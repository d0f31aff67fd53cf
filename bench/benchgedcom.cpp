// The GEDCOM import's figures, made apart from kvbench.cpp: a made-up family file of N
// persons (bench/make-gedcom.py), imported by the real program and by Gramps' command line,
// and the imported family saved, printed and exported at 500 and at 5,000 persons; the export
// also of the browsing families of 200, 2,000 and 20,000 persons.

#include "DataFolder.h"
#include "GedcomExport.h"
#include "TreeStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace
{

double seconds(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e9;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool run(const QString &program, const QStringList &args, const QString &folder,
         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

struct GedcomFigures {
    double import = 0;  // Kvistal --import-gedcom, seconds
    double gramps = -1; // gramps -i of the same file; -1 when Gramps is missing
    double save = 0;
    double printout = 0;
    double exportGed = 0;
    bool ok = false;
};

// Everything for one size, each figure the median of `runs`.
GedcomFigures GedcomFiguresFor(const QString &root, const QString &benchFolder, int persons,
                               int runs, bool withGramps)
{
    GedcomFigures f;
    const QString kvistal = QDir(QCoreApplication::applicationDirPath()).filePath("Kvistal");
    const QString ged = root + QStringLiteral("/släkt%1.ged").arg(persons);
    if (!run(QStringLiteral("python3"),
             {benchFolder + QStringLiteral("/make-gedcom.py"), QString::number(persons), ged},
             root))
        return f;
    std::vector<double> imports, grampses, saves, prints, exports;
    QString family;
    for (int i = 0; i < runs; ++i) {
        family = root + QStringLiteral("/import%1-%2").arg(persons).arg(i);
        QElapsedTimer clock;
        clock.start();
        if (!run(kvistal, {QStringLiteral("--import-gedcom"), ged, family}, root))
            return f;
        imports.push_back(seconds(clock));

        const QString gramps = QStandardPaths::findExecutable(QStringLiteral("gramps"));
        if (withGramps && !gramps.isEmpty()) {
            const QString home = root + QStringLiteral("/gramps%1-%2").arg(persons).arg(i);
            QDir().mkpath(home);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char *name : {"HOME", "GRAMPSHOME"})
                env.insert(QLatin1String(name), home);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
            env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local"));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
            env.remove(QStringLiteral("DISPLAY"));
            clock.restart();
            if (run(gramps,
                    {QStringLiteral("-y"), QStringLiteral("-C"), QStringLiteral("Bank"),
                     QStringLiteral("-i"), ged},
                    home, env))
                grampses.push_back(seconds(clock));
        }

        kv::FamilyTree tree(family + QStringLiteral("/Kvdata"));
        if (!tree.LoadTree(QStringLiteral("Erik")))
            return f;
        clock.restart();
        tree.SaveTree();
        saves.push_back(seconds(clock));

        clock.restart();
        if (!run(kvistal, {QStringLiteral("--print-tree"), family + QStringLiteral("/Trädet.pdf")},
                 family))
            return f;
        prints.push_back(seconds(clock));

        clock.restart();
        kv::ExportGedcom({family, QStringLiteral("Erik"), QStringLiteral("Erik Lindgren"),
                          root + QStringLiteral("/export%1-%2.ged").arg(persons).arg(i)});
        exports.push_back(seconds(clock));
    }
    f.import = medianOf(imports);
    f.gramps = grampses.empty() ? -1 : medianOf(grampses);
    f.save = medianOf(saves);
    f.printout = medianOf(prints);
    f.exportGed = medianOf(exports);
    f.ok = true;
    return f;
}

bool WriteBrowsingFamily(const QString &programFolder, int persons);

// Seconds of a GEDCOM export of a browsing family of `persons` (median of `runs`); a
// negative value when the family could not be made or exported.
double GedcomExportSeconds(const QString &root, int persons, int runs)
{
    const QString family = root + QStringLiteral("/exportfamily%1").arg(persons);
    if (!WriteBrowsingFamily(family, persons))
        return -1;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        try {
            const kv::GedcomExportSummary summary =
                kv::ExportGedcom({family, QStringLiteral("Åsa"), QStringLiteral("Åsa Lindqvist"),
                                  root + QStringLiteral("/exportfamily%1.ged").arg(persons)});
            if (summary.persons < persons)
                return -1;
        } catch (const kv::DataError &) {
            return -1;
        }
        times.push_back(seconds(clock));
    }
    return medianOf(times);
}
