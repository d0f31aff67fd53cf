#pragma once
// The text editor's rules that need no window: picture shrinking, the address checks of
// the link commands, the picture limits at the caret and the zoom texts of the preview.

#include <QPoint>
#include <QSize>
#include <QString>
#include <QTextFormat>

namespace kv
{

enum class ShrinkRounding { Round, Truncate };

// The size a picture of `picture` pixels is drawn at in a room of maxW x maxH. Unchanged
// when it fits (each side at most the room); otherwise both sides shrink in 5 % steps, at
// least one, until both are strictly inside the room, and are then rounded (halves to
// even) or, for the picture page, truncated. Never below 1 x 1.
QSize ShrinkToFit(QSize picture, int maxW, int maxH,
                  ShrinkRounding rounding = ShrinkRounding::Round);

// An e-mail answer: an at sign, and its last full stop after its first at sign.
bool IsEmailAddress(const QString &answer);
// The answer itself when it holds "http://" or "https://" anywhere, else "http://" + answer.
QString CompleteWebAddress(const QString &answer);
// Lower-cased, the target begins with one of the known beginnings and is longer than it.
bool IsWebAddress(const QString &target);

// Room for a picture inserted with the caret at `caret` (client coordinates of the editing
// view) in a view of `client` pixels. With the caret at the right edge there is no width
// left; the picture then gets the width it would have at the left edge.
QSize PictureLimits(QPoint caret, QSize client);
// Top near the top of the view, baseline near its bottom, middle otherwise.
int PictureVerticalAlignment(int caretY, int clientHeight); // a QTextCharFormat::VerticalAlignment

// The zoom percentage of a zoom text: blanks trimmed at both ends, one final "%" removed,
// the rest a whole number from 10 to 500. 0 when the text is not usable.
int ZoomPercentFromText(const QString &text);

} // namespace kv
