#include "ClickMenuLayout.h"

namespace kv
{

QStringList ClickMenuItems(MenuMode mode, bool countsStep, const AnniversaryList &titles)
{
    QStringList items;
    switch (mode) {
    case MenuMode::Edit:
        items << QStringLiteral(" Uppdatera släkten ") << QStringLiteral(" Texter, bilder m.m. ")
              << QStringLiteral(" Hämta porträtt som ska visas ")
              << QStringLiteral(" Avbryt uppdateringar ")
              << QStringLiteral(" Klicka på den du avser ");
        break;
    case MenuMode::Details:
        items << QStringLiteral(" Avbryt ")
              << (countsStep ? QStringLiteral(" Fortsätt ") : QStringLiteral(" Spara "));
        break;
    case MenuMode::MediaEdit:
        items << QStringLiteral(" Uppdatera bemärkelsdagar ");
        for (int i = 1; i <= titles.count(); ++i)
            items << QLatin1Char(' ') + titles.title(i) + QLatin1Char(' ');
        items << QStringLiteral(" Återgå ") << QStringLiteral(" Lägg in text ")
              << QStringLiteral(" Lägg in bilder ") << QStringLiteral(" Lägg in ljudfiler ")
              << QStringLiteral(" Lägg in filmer ");
        break;
    case MenuMode::Anniversaries:
        if (titles.count() >= 2) {
            for (int i = 1; i <= titles.count(); ++i)
                items << QLatin1Char(' ') + titles.title(i) + QLatin1Char(' ');
        }
        break;
    default:
        break;
    }
    return items;
}

ClickMenuGeometry LayOutClickMenu(const ClickMenuPlacement &p)
{
    ClickMenuGeometry g;
    const int n = p.titles;
    const int back = MediaEditMenu::back(n);
    int left = p.start.x();
    int top = p.start.y();
    for (int i = 0; i < p.sizes.size(); ++i) {
        const QSize size = p.sizes[i];
        if (p.mode == MenuMode::Details) {
            // A row: each item a first item's width further.
            g.items << QRect(QPoint(left, top), size);
            left += p.sizes.first().width() + 10;
        } else if (p.mode == MenuMode::MediaEdit && i == back) {
            // " Återgå " beside the first column; the " Lägg in " items form a second column
            // right of the widest item of the first, so that a long title never runs under it.
            int firstColumn = 0;
            for (int k = 0; k < i; ++k)
                firstColumn = qMax(firstColumn, p.sizes[k].width());
            const int gap = n > 2 ? 5 : 10;
            const int extra = n < 3 ? 2 : 0;
            g.items << QRect(
                QPoint(left + firstColumn + 10, (size.height() + gap) * (n + 4 + extra) - 10),
                size);
            top = p.firstColumnTop;
            left += firstColumn + 10;
            g.heading2 = QPoint(left, p.firstColumnTop - 10 - p.heading2.height());
            g.heading2Shown = true;
        } else {
            g.items << QRect(QPoint(left, top), size);
            top += size.height() + 10;
            if (p.mode == MenuMode::Edit && i == EditEndUpdates)
                top += 40;
            if (p.mode == MenuMode::MediaEdit && i == MediaEditMenu::UpdateTitles) {
                g.heading1 = QPoint(left, top);
                g.heading1Shown = true;
                top += p.heading1.height() + 5;
            }
        }
    }
    if (p.mode == MenuMode::MediaEdit && g.items.size() > back) {
        // With three titles the rule above puts " Återgå " onto " Lägg in filmer ": it goes
        // below the column instead, so that both can be read and clicked.
        QRect &backItem = g.items[back];
        for (int i = MediaEditMenu::text(n); i < g.items.size(); ++i) {
            if (backItem.intersects(g.items[i]))
                backItem.moveTop(g.items.last().bottom() + 11);
        }
    }
    g.removeButton = QPoint(left, top + 30);
    return g;
}

} // namespace kv
