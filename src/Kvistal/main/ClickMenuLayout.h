#pragma once
// The click menus beside the tree, without widgets: which items each menu has and where
// each item stands, given the sizes of the items as shown. The click-menu panel measures
// its buttons and places them where this says; tests check the arithmetic directly.

#include "AnniversaryList.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace kv
{

// The four click menus beside the tree.
enum class MenuMode {
    None = 0,
    Edit = 1,          // the edit menu
    Details = 2,       // the buttons of the counts and details forms
    MediaEdit = 3,     // texts, pictures, sounds and films of the anniversaries
    Anniversaries = 4, // the anniversary chooser of the view
};

// Buttons of the edit menu, by position.
enum EditMenuButton : int {
    EditUpdateFamily = 0,  // " Uppdatera släkten "
    EditTextsPictures = 1, // " Texter, bilder m.m. "
    EditFetchPortrait = 2, // " Hämta porträtt som ska visas "
    EditEndUpdates = 3,    // " Avbryt uppdateringar "
    EditClickHint = 4,     // " Klicka på den du avser "
};

// Buttons of the counts and details forms.
enum DetailsMenuButton : int {
    DetailsCancel = 0,     // " Avbryt "
    DetailsSaveOrGoOn = 1, // " Spara " or, in the counts form, " Fortsätt "
};

// The media editing menu: " Uppdatera bemärkelsdagar ", the n titles, then five fixed items.
struct MediaEditMenu {
    static constexpr int UpdateTitles = 0;
    static int firstTitle() { return 1; }
    static int back(int n) { return n + 1; }     // " Återgå "
    static int text(int n) { return n + 2; }     // " Lägg in text "
    static int pictures(int n) { return n + 3; } // " Lägg in bilder "
    static int sounds(int n) { return n + 4; }   // " Lägg in ljudfiler "
    static int films(int n) { return n + 5; }    // " Lägg in filmer "
};

// The help file's contexts for where the user is.
enum class HelpContext : int {
    NormalView = 81,
    EditMenu = 71,
    MediaMenu = 51,
    Texts = 41, // the text editor
};

// The items of a menu; the anniversary chooser has none for a single (general) title.
QStringList ClickMenuItems(MenuMode mode, bool countsStep, const AnniversaryList &titles);

struct ClickMenuPlacement {
    MenuMode mode = MenuMode::None;
    int titles = 0;         // the anniversaries in the menu
    QList<QSize> sizes;     // each item as shown
    QPoint start;           // the first item's corner
    int firstColumnTop = 0; // where the media menu's second column starts
    QSize heading1;         // "Bemärkelsedagar" under " Uppdatera bemärkelsdagar "
    QSize heading2;         // the current title above the media menu's second column
};

struct ClickMenuGeometry {
    QList<QRect> items;
    QPoint heading1;
    bool heading1Shown = false;
    QPoint heading2;
    bool heading2Shown = false;
    QPoint removeButton; // " Ta bort … " below the edit menu
};

ClickMenuGeometry LayOutClickMenu(const ClickMenuPlacement &placement);

} // namespace kv
