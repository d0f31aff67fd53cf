// The click menus: a column (or row) of large framed texts beside the tree. Mode 1 is the
// edit menu, 2 the buttons of the detail forms, 3 the media editing menu and 4 the
// anniversary chooser.

#include "Guarded.h"
#include "KvWidgets.h"
#include "THform.h"

#include <QTextBrowser>
#include <QTreeView>

namespace {

QStringList itemsOf(int mode, bool countsStep, const QString *titles, int count)
{
    QStringList items;
    switch (mode) {
    case 1:
        items << QStringLiteral(" Uppdatera släkten ") << QStringLiteral(" Texter, bilder m.m. ")
              << QStringLiteral(" Hämta porträtt som ska visas ")
              << QStringLiteral(" Avbryt uppdateringar ") << QStringLiteral(" Klicka på den du avser ");
        break;
    case 2:
        items << QStringLiteral(" Avbryt ")
              << (countsStep ? QStringLiteral(" Fortsätt ") : QStringLiteral(" Spara "));
        break;
    case 3:
        items << QStringLiteral(" Uppdatera bemärkelsdagar ");
        for (int i = 1; i <= count; ++i)
            items << QLatin1Char(' ') + titles[i] + QLatin1Char(' ');
        items << QStringLiteral(" Återgå ") << QStringLiteral(" Lägg in text ")
              << QStringLiteral(" Lägg in bilder ") << QStringLiteral(" Lägg in ljudfiler ")
              << QStringLiteral(" Lägg in filmer ");
        break;
    case 4:
        if (count >= 2) {
            for (int i = 1; i <= count; ++i)
                items << QLatin1Char(' ') + titles[i] + QLatin1Char(' ');
        }
        break;
    default:
        break;
    }
    return items;
}

} // namespace

void THform::ClearClickMenu()
{
    Overskr1->hide();
    Overskr2->hide();
    // Freed later: the clicked button may be the one whose handler is running.
    for (TClickButton *button : std::as_const(ClickMenu)) {
        button->hide();
        button->deleteLater();
    }
    ClickMenu.clear();
}

void THform::ShowMediaArea(bool visible)
{
    RView->setVisible(visible);
    RVBild->setVisible(visible);
    Bildlabel->setVisible(visible);
    Textlabel->setVisible(visible);
    if (!visible) {
        Loadfilm->hide();
        Loadljud->hide();
    }
}

void THform::HideMediaViews()
{
    for (QWidget *w : {static_cast<QWidget *>(RView), static_cast<QWidget *>(RVBild), static_cast<QWidget *>(Textlabel),
                       static_cast<QWidget *>(Fdlabel), static_cast<QWidget *>(Bildlabel),
                       static_cast<QWidget *>(Texten), static_cast<QWidget *>(Mbild)})
        w->hide();
}

void THform::ShowClickMenu(int mode)
{
    if (mode == 4 && AnniversaryCount < 1) {
        ClearClickMenu();
        return;
    }
    if (mode == 3)
        LoadAnniversaries(false);
    TabortPers->hide();
    if (mode != 4)
        HideMediaViews();
    Texten->show();
    ClickMenuMode = mode;
    ClearClickMenu();

    const int top0 = Texten->y() + Texten->height() + 30;
    int top = mode == 4 ? Fdlabel->y() + Fdlabel->height() + 20 : top0;
    int left = TreeView1->x() + TreeView1->width() + 5;
    if (mode == 1) {
        TabortPers->setVisible(CurrentNodeIndex > 0);
        m_helpContext = 71;
    } else if (mode == 3) {
        m_helpContext = 51;
    }

    const QStringList items = itemsOf(mode, CountsStep, AnniversaryTitles, AnniversaryCount);
    const int n = AnniversaryCount;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new TClickButton(items[i], centralWidget());
        button->setObjectName(QStringLiteral("Klickarr%1").arg(i));
        QFont f = font();
        f.setPointSize(mode <= 2 ? 12 : 10);
        button->setFont(f);
        button->setFrameStyle(QFrame::Panel | QFrame::Raised);
        button->setLineWidth(2);
        button->setAutoFillBackground(true);
        SetColours(button, mode == 3 ? QColor(Qt::yellow) : QColor(kvcolor::SkyBlue), Qt::black);
        button->adjustSize();
        button->resize(button->width(), qMax(button->height(), mode <= 2 ? 35 : 28));
        connect(button, &TClickButton::clicked, this, [this, button] {
            const int index = ClickMenu.indexOf(button);
            if (index >= 0)
                RunGuarded([&] { ClickMenuClick(index); });
        });
        ClickMenu.append(button);

        if (mode == 2) {
            f.setPointSize(10);
            button->setFont(f);
            button->adjustSize();
            button->resize(button->width(), qMax(button->height(), 35));
            button->move(left, top);
            left += ClickMenu.first()->width() + 10;
        } else if (mode == 3 && i == n + 1) {
            // " Återgå " beside the first column; the " Lägg in " items form a second column.
            const int g = n > 2 ? 5 : 10;
            const int e = n < 3 ? 2 : 0;
            button->move(left + ClickMenu.first()->width() + 10,
                         (button->height() + g) * (n + 4 + e) - 10);
            top = top0;
            left += ClickMenu.first()->width() + 10;
            Overskr2->setText(QLatin1Char(' ') + AnniversaryTitles[1] + QLatin1Char(' '));
            Overskr2->adjustSize();
            Overskr2->move(left, top0 - 10 - Overskr2->height());
            Overskr2->show();
        } else {
            button->move(left, top);
            top += button->height() + 10;
            if (mode == 1 && i == 3)
                top += 40;
            if (mode == 3 && i == 0) {
                Overskr1->adjustSize();
                Overskr1->move(left, top);
                Overskr1->show();
                top += Overskr1->height() + 5;
            }
        }
        button->show();
    }

    if (mode == 3 && ClickMenu.size() > n + 1) {
        TClickButton *back = ClickMenu[n + 1];
        SetColours(back, QColor(0, 255, 255), Qt::black);
        // With three titles the rule above puts " Återgå " onto " Lägg in filmer ": it goes
        // below the column instead, so that both can be read and clicked.
        for (int i = n + 2; i < ClickMenu.size(); ++i) {
            if (back->geometry().intersects(ClickMenu[i]->geometry()))
                back->move(back->x(), ClickMenu.last()->geometry().bottom() + 11);
        }
    }
    if (mode == 1 && ClickMenu.size() == 5) {
        SetColours(ClickMenu[3], QColor(160, 160, 164), Qt::black);
        TClickButton *last = ClickMenu[4];
        last->setFrameStyle(QFrame::NoFrame);
        last->setAutoFillBackground(false);
        QFont f = last->font();
        f.setPointSize(10);
        last->setFont(f);
        SetColours(last, palette().color(QPalette::Window), Qt::red);
        last->adjustSize();
        TabortPers->setText(QStringLiteral(" Ta bort ") + CurrentName + QStringLiteral("  "));
        TabortPers->adjustSize();
        TabortPers->move(left, top + 30);
        TabortPers->setVisible(CurrentNodeIndex > 0);
    }
}

void THform::ClickMenuClick(int index)
{
    const int mode = ClickMenuMode;
    if (mode == 2 && index == 1) {
        // A count or a name that cannot be used keeps the form and its buttons.
        if (CountsStep) {
            EndCountsForm();
            return;
        }
        if (!CheckDetailFields())
            return;
    }
    if (mode == 1 && index == 0 && kv::FamilyTree::imageIndexOf(m_tree.nodeAt(CurrentNodeIndex)) == 0 &&
        CurrentNodeIndex != 0) {
        ShowMessage(QStringLiteral("Klicka först på den person du vill uppdatera."));
        return;
    }
    if (mode == 2 || (mode == 1 && index != 2 && index != 4))
        ClearClickMenu();
    if (mode == 1) {
        switch (index) {
        case 0:
            ShowCountsForm();
            break;
        case 1:
            ShowClickMenu(3);
            break;
        case 2:
            CropPortrait();
            break;
        case 3:
            ShowClickMenu(4);
            AnniversaryIndex = 0;
            m_helpContext = 81;
            ShowAnniversaryMedia();
            break;
        default:
            break;
        }
    } else if (mode == 2) {
        if (index == 0) {
            FreeDetailFields();
            ShowClickMenu(1);
        } else {
            SaveDetails();
            FreeDetailFields();
            ShowClickMenu(1);
        }
    } else {
        AnniversaryMenuClick(mode, index);
    }
}
