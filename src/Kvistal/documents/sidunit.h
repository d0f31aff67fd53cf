#pragma once
// The picture page TBilder: in edit mode the user collects the pictures of one anniversary.
// Chosen files are copied into the anniversary's picture folder and shown as small pictures
// that can be clicked; each picture may carry a short text; a picture can be removed again
// together with its copy. Closing writes the texts (Bildtext.txt) and the page (bilder.rvf,
// which the main window's picture strip shows). OpenPicturePage is its only entry.

#include "KeepingDialog.h"
#include "NodeContext.h"
#include "PictureFlowView.h"
#include "PicturePage.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPixmap>

#include <functional>

class QAction;
class QMenuBar;

// Makes the picture folder of the context's anniversary, with every missing folder above
// it, and shows the picture page on it modally; when the page has closed, `treeChanged`
// runs. False, after a message to the user, when the folder could not be made; the page is
// not shown then.
bool OpenPicturePage(const kv::NodeContext &context, const kv::TreeChangedCallback &treeChanged);

// The page `Rvb`: the pictures side by side in rows on a white A4 page, in page order.
class TPageView : public TPictureFlowView
{
public:
    explicit TPageView(QWidget *parent = nullptr);

    void setPictures(const QList<QPixmap> &pictures, const QList<QSize> &sizes);
    // Scrolls so that the last picture can be seen: new pictures come at the end.
    void showEnd();

    // A picture was pressed, with any mouse button; the background sends nothing.
    std::function<void(int k)> pictureClicked;

protected:
    QPixmap pixmapAt(int k) override;
    void paintBackground(QPainter &painter, const QRect &area) override;
    void pressed(int k) override;

private:
    QList<QPixmap> m_pixmaps;
};

class TBilder : public TKeepingDialog
{
public:
    // The page of `pictureFolder`, the Bilder folder of `anniversaryFolder`, whose
    // Bildtext.txt holds the texts. Loads both; a missing page starts empty.
    TBilder(const QString &pictureFolder, const QString &anniversaryFolder,
            QWidget *parent = nullptr);
    ~TBilder() override;

    // The page as A4 at 96 pixels per inch; the window's client is as wide as the page.
    static constexpr int PageWidth = 794;
    static constexpr int PageHeight = 1123;
    // Small pictures are at most this wide and high.
    static constexpr int ThumbnailSide = kv::PicturePageThumbnailSide;
    // Texts exist for pictures 0..200; the page takes no more pictures than that.
    static constexpr int MaxPictures = 201;

    // "Sök bilder": the chosen files, in the dialog's order, are copied into the picture
    // folder (never over another file) and added at the end of the page, each asking for
    // its text.
    void BildinClick();
    // A click on picture k: change its text, remove it, or nothing.
    void RvbRVMouseDown(int k);

    int pictureCount() const { return int(m_items.size()); }
    // The path of picture k's copy; empty when there is none.
    QString picturePath(int k) const;
    // Where picture k is on the screen's page view, in the window's coordinates.
    QRect pictureRect(int k) const;
    // The texts as they stand, in the layout of Bildtext.txt.
    const QByteArray &pictureTexts() const { return m_texts; }

protected:
    void showEvent(QShowEvent *event) override; // FormShow
    bool SaveBeforeClose() override { return FormCloseQuery(); }
    // Esc closes the page as the close box does, writing what changed.
    void reject() override;

private:
    void FormCreate();
    bool FormCloseQuery(); // false when something could not be written
    void AskPictureText(int k);
    bool AddPicture(const QString &chosen);
    void RemovePicture(int k);
    void ShowPage();
    // The picture texts under the pictures, as the strip of the main window shows them.
    void showCaptions();
    void UpdateTaBort(bool shown);

    QMenuBar *Mainy;
    QAction *Bildin;
    QAction *TaBort;
    TPageView *Rvb;

    QString m_folder;            // the page folder
    QString m_pageFile;          // bilder.rvf in it
    QString m_anniversaryFolder; // where Bildtext.txt lies
    QList<kv::PicturePageItem> m_items;
    QList<QPixmap> m_pixmaps;
    QByteArray m_texts; // the picture texts of this anniversary, as in Bildtext.txt
    // Both belong to this opening of the window: a page that was not changed is left as
    // it is on disk.
    bool PicturesChanged = false;
    bool TextsChanged = false;
    // The page file could not be read; it is set aside before a new one is written.
    bool m_pageDamaged = false;
    bool m_formShown = false;
};
