#pragma once
// The album's fixed files: its style sheet and its script. Kept apart from the page writer
// so that each reads as what it is.

#include <QByteArray>

namespace kv::album
{

// filer/stil.css: the program's colours, a layout that narrows to a phone, a print style.
QByteArray StyleSheet();

// filer/album.js: the search box (over filer/personer.js), keys for the search results and
// for the previous and next anniversary, opening and closing the whole tree, and a note
// with the download where the browser cannot play a film or a sound.
QByteArray Script();

} // namespace kv::album
