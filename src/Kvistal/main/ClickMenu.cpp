// The click menus: a column (or row) of large framed texts beside the tree: the edit menu,
// the buttons of the detail forms, the media editing menu and the anniversary chooser
// (kv::MenuMode).

#include "Guarded.h"
#include "KvWidgets.h"
#include "THform.h"

#include <QTextBrowser>
#include <QTreeView>

namespace
{

QStringList itemsOf(kv::MenuMode mode, bool countsStep, const kv::AnniversaryList &titles)
{
    QStringList items;
    switch (mode) {
    case kv::MenuMode::Edit:
        items << QStringLiteral(" Uppdatera släkten ") << QStringLiteral(" Texter, bilder m.m. ")
              << QStringLiteral(" Hämta porträtt som ska visas ")
              << QStringLiteral(" Avbryt uppdateringar ")
              << QStringLiteral(" Klicka på den du avser ");
        break;
    case kv::MenuMode::Details:
        items << QStringLiteral(" Avbryt ")
              << (countsStep ? QStringLiteral(" Fortsätt ") : QStringLiteral(" Spara "));
        break;
    case kv::MenuMode::MediaEdit:
        items << QStringLiteral(" Uppdatera bemärkelsdagar ");
        for (int i = 1; i <= titles.count(); ++i)
            items << QLatin1Char(' ') + titles.title(i) + QLatin1Char(' ');
        items << QStringLiteral(" Återgå ") << QStringLiteral(" Lägg in text ")
              << QStringLiteral(" Lägg in bilder ") << QStringLiteral(" Lägg in ljudfiler ")
              << QStringLiteral(" Lägg in filmer ");
        break;
    case kv::MenuMode::Anniversaries:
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

} // namespace

void THform::ClearClickMenu()
{
    Overskr1->hide();
    Overskr2->hide();
    // Freed later: the clicked button may be the one whose handler is running.
    for (TClickButton *button : std::as_const(m_clickMenu)) {
        button->hide();
        button->deleteLater();
    }
    m_clickMenu.clear();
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
    for (QWidget *w : {static_cast<QWidget *>(RView), static_cast<QWidget *>(RVBild),
                       static_cast<QWidget *>(Textlabel), static_cast<QWidget *>(Fdlabel),
                       static_cast<QWidget *>(Bildlabel), static_cast<QWidget *>(Texten),
                       static_cast<QWidget *>(Mbild)})
        w->hide();
}

void THform::ShowClickMenu(kv::MenuMode mode)
{
    if (mode == kv::MenuMode::Anniversaries && m_state.AnniversaryCount() < 1) {
        ClearClickMenu();
        return;
    }
    if (mode == kv::MenuMode::MediaEdit)
        LoadAnniversaries(false);
    TabortPers->hide();
    if (mode != kv::MenuMode::Anniversaries)
        HideMediaViews();
    Texten->show();
    m_state.SetClickMenuMode(mode);
    ClearClickMenu();

    const int top0 = Texten->y() + Texten->height() + 30;
    int top = mode == kv::MenuMode::Anniversaries ? Fdlabel->y() + Fdlabel->height() + 20 : top0;
    int left = TreeView1->x() + TreeView1->width() + 5;
    if (mode == kv::MenuMode::Edit) {
        TabortPers->setVisible(removable());
        m_state.SetHelp(kv::HelpContext::EditMenu);
    } else if (mode == kv::MenuMode::MediaEdit) {
        m_state.SetHelp(kv::HelpContext::MediaMenu);
    }

    const QStringList items = itemsOf(mode, m_state.CountsStep(), m_state.Anniversaries());
    const int n = m_state.AnniversaryCount();
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new TClickButton(items[i], centralWidget());
        button->setObjectName(QStringLiteral("Klickarr%1").arg(i));
        QFont f = font();
        f.setPointSize((mode == kv::MenuMode::Edit || mode == kv::MenuMode::Details) ? 12 : 10);
        button->setFont(f);
        button->setFrameStyle(QFrame::Panel | QFrame::Raised);
        button->setLineWidth(2);
        button->setAutoFillBackground(true);
        SetColours(button,
                   mode == kv::MenuMode::MediaEdit ? QColor(Qt::yellow) : QColor(kvcolor::SkyBlue),
                   Qt::black);
        button->adjustSize();
        button->resize(
            button->width(),
            qMax(button->height(),
                 (mode == kv::MenuMode::Edit || mode == kv::MenuMode::Details) ? 35 : 28));
        connect(button, &TClickButton::clicked, this, [this, button] {
            const int index = m_clickMenu.indexOf(button);
            if (index >= 0)
                RunGuarded([&] { ClickMenuClick(index); });
        });
        m_clickMenu.append(button);

        if (mode == kv::MenuMode::Details) {
            f.setPointSize(10);
            button->setFont(f);
            button->adjustSize();
            button->resize(button->width(), qMax(button->height(), 35));
            button->move(left, top);
            left += m_clickMenu.first()->width() + 10;
        } else if (mode == kv::MenuMode::MediaEdit && i == kv::MediaEditMenu::back(n)) {
            // " Återgå " beside the first column; the " Lägg in " items form a second column.
            // The second column stands right of the widest button of the first, so that a
            // long title never runs under it.
            int firstColumn = 0;
            for (int k = 0; k < i; ++k)
                firstColumn = qMax(firstColumn, m_clickMenu[k]->width());
            const int g = n > 2 ? 5 : 10;
            const int e = n < 3 ? 2 : 0;
            button->move(left + firstColumn + 10, (button->height() + g) * (n + 4 + e) - 10);
            top = top0;
            left += firstColumn + 10;
            Overskr2->setText(QLatin1Char(' ') + m_state.Anniversaries().title(1) +
                              QLatin1Char(' '));
            Overskr2->adjustSize();
            Overskr2->move(left, top0 - 10 - Overskr2->height());
            Overskr2->show();
        } else {
            button->move(left, top);
            top += button->height() + 10;
            if (mode == kv::MenuMode::Edit && i == kv::EditEndUpdates)
                top += 40;
            if (mode == kv::MenuMode::MediaEdit && i == kv::MediaEditMenu::UpdateTitles) {
                Overskr1->adjustSize();
                Overskr1->move(left, top);
                Overskr1->show();
                top += Overskr1->height() + 5;
            }
        }
        button->show();
    }

    if (mode == kv::MenuMode::MediaEdit && m_clickMenu.size() > kv::MediaEditMenu::back(n)) {
        TClickButton *back = m_clickMenu[kv::MediaEditMenu::back(n)];
        SetColours(back, QColor(0, 255, 255), Qt::black);
        // With three titles the rule above puts " Återgå " onto " Lägg in filmer ": it goes
        // below the column instead, so that both can be read and clicked.
        for (int i = kv::MediaEditMenu::text(n); i < m_clickMenu.size(); ++i) {
            if (back->geometry().intersects(m_clickMenu[i]->geometry()))
                back->move(back->x(), m_clickMenu.last()->geometry().bottom() + 11);
        }
    }
    if (mode == kv::MenuMode::Edit && m_clickMenu.size() == kv::EditClickHint + 1) {
        SetColours(m_clickMenu[kv::EditEndUpdates], QColor(160, 160, 164), Qt::black);
        TClickButton *last = m_clickMenu[kv::EditClickHint];
        last->setFrameStyle(QFrame::NoFrame);
        last->setAutoFillBackground(false);
        QFont f = last->font();
        f.setPointSize(10);
        last->setFont(f);
        SetColours(last, palette().color(QPalette::Window), Qt::red);
        last->adjustSize();
        TabortPers->setText(QStringLiteral(" Ta bort ") + m_state.CurrentName() +
                            QStringLiteral("  "));
        TabortPers->adjustSize();
        TabortPers->move(left, top + 30);
        TabortPers->setVisible(removable());
    }
}

void THform::ReturnToView()
{
    // The chooser offers the chosen person's own anniversaries, whoever was chosen while
    // the edit menu was open. Showing the media ends edit mode.
    LoadAnniversaries(true);
    ShowClickMenu(kv::MenuMode::Anniversaries);
    m_state.ChooseAnniversary(0);
    m_state.SetHelp(kv::HelpContext::NormalView);
    ShowAnniversaryMedia();
}

bool THform::removable() const
{
    // Never the root, and not while the tree's row in focus is a heading: the button names
    // the person it removes, and that person's row is the one the user last chose.
    return m_state.CurrentNodeIndex() > 0 && m_state.NodeKind() > 0 && !headingInFocus();
}

void THform::ClickMenuClick(int index)
{
    using kv::MenuMode;
    const MenuMode mode = m_state.ClickMenuMode();
    if (mode == MenuMode::Details && index == kv::DetailsSaveOrGoOn) {
        // A count or a name that cannot be used keeps the form and its buttons.
        if (m_state.CountsStep()) {
            EndCountsForm();
            return;
        }
        if (!CheckDetailFields())
            return;
    }
    if (mode == MenuMode::Details ||
        (mode == MenuMode::Edit && index != kv::EditFetchPortrait && index != kv::EditClickHint))
        ClearClickMenu();
    if (mode == MenuMode::Edit) {
        switch (index) {
        case kv::EditUpdateFamily:
            ShowCountsForm();
            break;
        case kv::EditTextsPictures:
            ShowClickMenu(MenuMode::MediaEdit);
            break;
        case kv::EditFetchPortrait:
            CropPortrait();
            break;
        case kv::EditEndUpdates:
            ReturnToView();
            break;
        default:
            break;
        }
    } else if (mode == MenuMode::Details) {
        if (index == kv::DetailsSaveOrGoOn)
            SaveDetails();
        FreeDetailFields();
        ShowClickMenu(MenuMode::Edit);
    } else {
        AnniversaryMenuClick(mode, index);
    }
}
