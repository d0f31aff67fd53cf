#pragma once
// The tree view's one column as wide as its widest row, so that a name deep in the tree
// can be scrolled to and read. The view's own "resize to contents" asks the delegate for a
// size hint of up to a thousand rows after every change of the layout (each a text layout
// of its own); here every name is measured once per change of the tree, by adding up its
// characters' advances from a table that each character enters once. A tree of 20,000
// names is measured in a few milliseconds.

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QObject>

#include <array>

class QAbstractItemModel;
class QModelIndex;
class QTreeView;

namespace kv
{

// Widths of texts in one font, from the advances of their characters. Kerning and
// ligatures only narrow a shaped text, so the sum is never below what a view draws.
class TextWidths
{
public:
    explicit TextWidths(const QFont &font);
    qreal width(const QString &text);

private:
    qreal advance(char16_t c);

    QFontMetricsF m_metrics;
    std::array<qreal, 256> m_latin; // negative: not yet measured
    QHash<char16_t, qreal> m_other;
};

// The widest row of a tree's first column in pixels: each row's indentation (one step per
// level, the top level indented once for its expand button) and its text with `textMargin`
// beside it. Every row counts, expanded or not.
int WidestTreeRow(const QAbstractItemModel &model, TextWidths &widths, int indentation,
                  int textMargin);

} // namespace kv

// Keeps `view`'s first column as wide as its widest row and its rows of one height; the
// width is measured again once after any number of changes to the tree that come together.
// It also expands the whole tree on request, but lays the view out anew only when a row came
// or went or the user collapsed a node since the last time: each expansion of every node
// visits all of them. Before the view is first painted, a large tree has only the nodes of
// its first screens expanded, and the rest right after that first paint: the window shows
// the family sooner, and the view keeps a record for each expanded node, which for 20,000
// persons costs more than the whole window.
class TTreeViewFit : public QObject
{
    Q_OBJECT

public:
    explicit TTreeViewFit(QTreeView *view);

    // Measures now; also done by itself after each change of the tree.
    void fit();
    // Every node expanded, as the view's expandAll does (for a large tree not yet painted:
    // the first screens at once, the rest after the first paint).
    void expandAll();
    // Whether every node is expanded now (no rest waiting for the first paint).
    bool allExpanded() const { return m_allExpanded && !m_restPending; }
    // Trees of more nodes than this are expanded in two steps before the first paint.
    static constexpr int LargeTree = 2000;
    // The rows expanded at once then: more than any screen shows.
    static constexpr int FirstRows = 400;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed();
    void shapeChanged();
    void expandFirstRows();

    QTreeView *m_view;
    bool m_pending = false;
    bool m_allExpanded = false;
    bool m_painted = false;
    bool m_restPending = false; // the first rows are expanded, the rest wait for the paint
};
