// The media of the current anniversary in view mode: the card, the picture texts, the
// picture strip and the full-size picture; and the anniversary titles of the person.

#include "DataFolder.h"
#include "FullPicture.h"
#include "Guarded.h"
#include "KvWidgets.h"
#include "MediaLists.h"
#include "PictureStrip.h"
#include "PictureTexts.h"
#include "THform.h"
#include "Win1252.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTextBrowser>
#include <QTreeView>

// Leaves edit mode, resets the film and sound list flags and frees the detail fields. It then
// loads the picture texts before the strip is shown, so the hover captions read the buffer of the
// current anniversary folder.
void THform::ShowAnniversaryMedia()
{
    TabortPers->hide();
    m_mediaLists->FilmListExists = false;
    m_mediaLists->SoundListExists = false;
    m_state.LeaveEditMode();
    FreeDetailFields();
    if (m_state.ClickMenuMode() != kv::MenuMode::Anniversaries)
        ClearClickMenu();
    ShowPersonCard(m_state.PortraitFile(), cardLeft());
    LoadPictureTexts();
    RView->show();
    Textlabel->show();
    ShowAnniversaryTexts(false);
    ShowPictureStrip();
    // The media buttons come only in anniversaries mode; in any other mode the click menu was
    // cleared above.
    if (m_state.ClickMenuMode() == kv::MenuMode::Anniversaries)
        ShowMediaButtons();
}

bool THform::LoadPictureTexts()
{
    return kv::LoadPictureTexts(m_state.AnniversaryFolder(), m_pictureTextBuffer);
}

bool THform::SavePictureTexts()
{
    return kv::SavePictureTexts(m_state.AnniversaryFolder(), m_pictureTextBuffer);
}

void THform::ShowPictureStrip()
{
    // In edit mode a pending picture page request opens the page editor instead of the strip.
    if (m_state.EditMode() && m_state.PicturePageRequest()) {
        OpenPicturePage();
        return;
    }
    // The page file is looked up without regard to case, in the picture folder.
    const QString page = kv::FindFileNoCase(m_state.PictureFolder(), QStringLiteral("bilder.rvf"));
    // A missing folder or page clears and hides the strip and its label; this is not an error.
    if (!QFileInfo(m_state.PictureFolder()).isDir() || !QFileInfo::exists(page)) {
        RVBild->clearPage();
        RVBild->hide();
        Bildlabel->hide();
        return;
    }
    QString error;
    // A page that fails to load hides the strip and shows the loader's error text.
    if (!RVBild->loadPage(page, &error)) {
        RVBild->hide();
        Bildlabel->hide();
        ShowMessage(error);
        return;
    }
    RVBild->show();
    Bildlabel->show();
    RView->show();
}

void THform::RVBildRVMouseMove(int k)
{
    // While a picture is shown large its own caption stays beside it.
    if (FullPictureOpen())
        return;
    // Only indexes 0 to 200 have a caption; any other index hides it.
    if (k < 0 || k > 200) {
        BildtextL->hide();
        return;
    }
    BildtextL->setText(kv::PictureText(m_pictureTextBuffer, k));
    BildtextL->adjustSize();
    // The label keeps at least 24 by 16 pixels, even for a short or empty text.
    BildtextL->resize(qMax(BildtextL->width(), 24), qMax(BildtextL->height(), 16));
    BildtextL->show();
    BildtextL->raise();
}

void THform::RVBildRVMouseDown(int k, const QString &path)
{
    // Any path that sorts at or below two spaces is ignored, for example an empty path or a single
    // space.
    if (k < 0 || QString::compare(path, QStringLiteral("  "), Qt::CaseSensitive) <= 0)
        return;
    // Stored paths are native; a page moved from Windows still finds its copies here.
    QString local = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Example: if "C:/x/a.jpg" does not exist, the code tries "a.jpg" in the picture folder and
    // uses it when it is there.
    if (!QFileInfo::exists(local)) {
        const QString here = QDir(m_state.PictureFolder()).filePath(QFileInfo(local).fileName());
        if (QFileInfo::exists(here))
            local = here;
    }
    // This throws DataError when the picture cannot be loaded, so no caption is placed.
    OpenFullPicture(local);
    // The caption goes with the picture, at the top beside the instruction, above the picture.
    const QString caption = k <= 200 ? kv::PictureText(m_pictureTextBuffer, k) : QString();
    if (caption.isEmpty()) {
        BildtextL->hide();
        return;
    }
    BildtextL->setText(caption);
    BildtextL->adjustSize();
    // The caption sits 10 px to the right of vemdet and is centred on it vertically.
    BildtextL->move(vemdet->x() + vemdet->width() + 10,
                    vemdet->y() + (vemdet->height() - BildtextL->height()) / 2);
    BildtextL->show();
    BildtextL->raise();
}

bool THform::FullPictureOpen() const
{
    // The panel's visibility is the open state that the mouse handlers and CloseFullPicture test.
    return Panel1->isVisible();
}

void THform::OpenFullPicture(const QString &path)
{
    // The panel starts 5 px below vemdet and gets the central widget's area below that point, less
    // 5 px of width.
    const int top = vemdet->y() + vemdet->height() + 5;
    const QSize available(centralWidget()->width() - 5, centralWidget()->height() - top);
    QString error;
    const QImage picture = LoadFullPicture(path, available, &error);
    // The throw comes before any widget changes, so the window stays as it was.
    if (picture.isNull())
        throw kv::DataError(error);
    TreeUtskr->setVisible(false);
    Helbild->setPixmap(QPixmap::fromImage(picture));
    Helbild->setGeometry(0, 0, picture.width(), picture.height());
    Panel1->setGeometry(5, top, picture.width(), picture.height());
    Panel1->show();
    Helbild->show();
    SetColours(vemdet, QColor(0, 255, 255));
    vemdet->setText(QStringLiteral("Klicka på bilden för att stänga den"));
    // Textlabel is hidden only when it lies left of the panel's right edge plus 5.
    if (Textlabel->x() < Panel1->width() + 5)
        Textlabel->hide();
    Meny->menuAction()->setVisible(false);
    // No title-bar buttons while the picture is open: it closes by a click on it.
    const QRect frame = geometry();
    const bool maximised = isMaximized();
    // Qt hides a window whose flags change, so the frame and maximised state are saved before and
    // the window is shown again after.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setGeometry(frame);
    maximised ? showMaximized() : show();
    Panel1->raise();
    Panel1->setFocus();
}

void THform::CloseFullPicture()
{
    // With no picture open this does nothing, so repeated clicks are harmless.
    if (!Panel1->isVisible())
        return;
    SetColours(vemdet, QColor(kvcolor::MoneyGreen));
    vemdet->setText(QStringLiteral("Klicka på den person du avser"));
    const QRect frame = geometry();
    const bool maximised = isMaximized();
    // The title-bar buttons return; the frame is kept across the flag change as on opening.
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setGeometry(frame);
    maximised ? showMaximized() : show();
    Helbild->clear();
    BildtextL->hide();
    // The caption returns to its place 50 px above the strip, as layoutViews sets it.
    BildtextL->move(RVBild->x(), RVBild->y() - 50);
    Textlabel->show();
    Panel1->hide();
    Meny->menuAction()->setVisible(true);
    TreeUtskr->setVisible(true);
    RView->show();
}

void THform::HelbildClick()
{
    CloseFullPicture();
}
