#include "TreeViewFit.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <cmath>

namespace kv
{

TextWidths::TextWidths(const QFont &font) : m_metrics(font)
{
    m_latin.fill(-1);
}

qreal TextWidths::advance(char16_t c)
{
    if (c < m_latin.size()) {
        qreal &known = m_latin[c];
        if (known < 0)
            known = m_metrics.horizontalAdvance(QChar(c));
        return known;
    }
    const auto it = m_other.constFind(c);
    if (it != m_other.cend())
        return *it;
    const qreal a = m_metrics.horizontalAdvance(QChar(c));
    m_other.insert(c, a);
    return a;
}

qreal TextWidths::width(const QString &text)
{
    qreal sum = 0;
    for (const QChar c : text) {
        // Names are nearly all Latin-1, each character measured already: looked up here.
        const char16_t u = c.unicode();
        const qreal known = u < m_latin.size() ? m_latin[u] : -1;
        sum += known >= 0 ? known : advance(u);
    }
    return sum;
}

namespace
{
// The tree's own items, without a model index and a variant for each row.
void widestItemUnder(const QStandardItem &parent, int indent, int step, TextWidths &widths,
                     qreal &widest)
{
    const int rows = parent.rowCount();
    for (int row = 0; row < rows; ++row) {
        const QStandardItem *item = parent.child(row);
        if (!item)
            continue;
        widest = std::max(widest, indent + widths.width(item->text()));
        if (item->hasChildren())
            widestItemUnder(*item, indent + step, step, widths, widest);
    }
}

void widestUnder(const QAbstractItemModel &model, const QModelIndex &parent, int indent, int step,
                 TextWidths &widths, qreal &widest)
{
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        widest = std::max(widest, indent + widths.width(index.data().toString()));
        if (model.hasChildren(index))
            widestUnder(model, index, indent + step, step, widths, widest);
    }
}
} // namespace

int WidestTreeRow(const QAbstractItemModel &model, TextWidths &widths, int indentation,
                  int textMargin)
{
    qreal widest = 0;
    if (const auto *items = qobject_cast<const QStandardItemModel *>(&model))
        widestItemUnder(*items->invisibleRootItem(), indentation, indentation, widths, widest);
    else
        widestUnder(model, QModelIndex(), indentation, indentation, widths, widest);
    return int(std::ceil(widest)) + textMargin;
}

} // namespace kv

namespace
{
// Beside the text: the delegate's margins (3 pixels each side) and a little room.
constexpr int TextMargin = 8;
} // namespace

TTreeViewFit::TTreeViewFit(QTreeView *view) : QObject(view), m_view(view)
{
    // Every row holds one line of text in the view's font.
    view->setUniformRowHeights(true);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(QHeaderView::Fixed);
    QAbstractItemModel *model = view->model();
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, &TTreeViewFit::shapeChanged);
    // A node that had no children may say so (Qt::ItemNeverHasChildren), and the view then
    // keeps no expansion for it: its first children are shown expanded at once, as they are
    // below a node that had children before.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (parent.isValid() && m_view->model()->rowCount(parent) == last - first + 1)
                    m_view->expand(parent);
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TTreeViewFit::shapeChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TTreeViewFit::shapeChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &TTreeViewFit::shapeChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TTreeViewFit::shapeChanged);
    connect(view, &QTreeView::collapsed, this, [this] { m_allExpanded = false; });
    view->viewport()->installEventFilter(this);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    changed();
            });
    fit();
}

void TTreeViewFit::shapeChanged()
{
    m_allExpanded = false;
    changed();
}

namespace
{
// Whether the tree has more than `limit` nodes; stops counting there.
bool moreNodesThan(const QAbstractItemModel &model, const QModelIndex &parent, int limit,
                   int &counted)
{
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        if (++counted > limit)
            return true;
        const QModelIndex index = model.index(row, 0, parent);
        if (model.hasChildren(index) && moreNodesThan(model, index, limit, counted))
            return true;
    }
    return false;
}

// Expands the nodes among the first `rows` rows of the fully expanded tree, which are its
// first nodes in tree order; false once that many are passed.
bool expandFirst(QTreeView &view, const QModelIndex &parent, int rows, int &passed)
{
    const QAbstractItemModel &model = *view.model();
    const int count = model.rowCount(parent);
    for (int row = 0; row < count; ++row) {
        if (++passed > rows)
            return false;
        const QModelIndex index = model.index(row, 0, parent);
        if (!model.hasChildren(index))
            continue;
        view.expand(index);
        if (!expandFirst(view, index, rows, passed))
            return false;
    }
    return true;
}
} // namespace

void TTreeViewFit::expandAll()
{
    if (m_allExpanded)
        return;
    int counted = 0;
    if (!m_painted && m_view->model() &&
        moreNodesThan(*m_view->model(), QModelIndex(), LargeTree, counted)) {
        expandFirstRows();
        return;
    }
    m_view->expandAll();
    m_allExpanded = true;
    m_restPending = false;
}

void TTreeViewFit::expandFirstRows()
{
    int passed = 0;
    expandFirst(*m_view, QModelIndex(), FirstRows, passed);
    m_restPending = true;
}

bool TTreeViewFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        m_view->viewport()->removeEventFilter(this);
        if (m_restPending) {
            // After this paint is on the screen.
            QTimer::singleShot(0, this, [this] {
                if (m_restPending)
                    expandAll();
            });
        }
    }
    return false;
}

void TTreeViewFit::changed()
{
    // A load or an edit changes many rows at once: one measure after all of them.
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            fit();
    });
}

void TTreeViewFit::fit()
{
    m_pending = false;
    const QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    kv::TextWidths widths(m_view->font());
    const int width = kv::WidestTreeRow(*model, widths, m_view->indentation(), TextMargin);
    if (m_view->header()->count() > 0 && m_view->columnWidth(0) != width)
        m_view->setColumnWidth(0, width);
}
