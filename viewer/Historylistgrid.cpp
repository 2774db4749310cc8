#include "viewer/Historylistgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QSpinBox>

#include "ui/Colorcombo.h"

#include <algorithm>

namespace Viewer {

TListModel::TListModel(TRowSetEditor& editor, std::vector<TListColumn> columns, QObject* parent)
    : TRowSetModel(editor,
                   [&] {
                       std::vector<std::string> fields;
                       for (const TListColumn& c : columns) fields.emplace_back(c.Field);
                       return fields;
                   }(),
                   parent),
      FColumns(std::move(columns)) {}

QVariant TListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(FColumns.size()))
        return QString::fromUtf8(FColumns[static_cast<std::size_t>(section)].Title);
    return TRowSetModel::headerData(section, orientation, role);
}

Qt::ItemFlags TListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = TRowSetModel::flags(index);
    if (index.isValid() && !FColumns[static_cast<std::size_t>(index.column())].Editable) f &= ~Qt::ItemIsEditable;
    return f;
}

int TListModel::ColumnOf(const std::string& field) const {
    for (std::size_t c = 0; c < FColumns.size(); ++c)
        if (field == FColumns[c].Field) return static_cast<int>(c);
    return -1;
}

std::int64_t TListModel::KeyAt(int row) const {
    const TRowSetEditor& e = Editor();
    const int key = e.Set().FieldIndex(e.KeyField());
    return e.Set().Value(e.RowAt(static_cast<std::size_t>(row)), static_cast<std::size_t>(key)).AsLargeInt();
}

// --- header --------------------------------------------------------------------

TGroupedHeader::TGroupedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setHighlightSections(false);
}

QStringList TGroupedHeader::Levels(int logicalIndex) const {
    return model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString().split(QLatin1Char('|'))
                   : QStringList();
}

int TGroupedHeader::LevelCount() const {
    int levels = 1;
    for (int s = 0; model() && s < count(); ++s) levels = std::max<int>(levels, Levels(s).size());
    return levels;
}

QSize TGroupedHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(LevelCount() * (fontMetrics().height() + 6));
    return size;
}

void TGroupedHeader::paintSection(QPainter* painter, const QRect& rect, int section) const {
    const QStringList levels = Levels(section);
    const int total = LevelCount();
    const int line = rect.height() / total;
    painter->save();
    painter->setClipRect(rect);
    for (int level = 0; level < levels.size(); ++level) {
        // A group title spans its neighbours with the same leading levels.
        int first = visualIndex(section), last = first;
        const bool group = level + 1 < levels.size();
        if (group) {
            const QStringList prefix = levels.mid(0, level + 1);
            while (first > 0 && Levels(logicalIndex(first - 1)).mid(0, level + 1) == prefix &&
                   Levels(logicalIndex(first - 1)).size() > level + 1)
                --first;
            while (last + 1 < count() && Levels(logicalIndex(last + 1)).mid(0, level + 1) == prefix &&
                   Levels(logicalIndex(last + 1)).size() > level + 1)
                ++last;
        }
        const int left = sectionViewportPosition(logicalIndex(first));
        const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
        const int top = rect.top() + level * line;
        const int bottom = group ? top + line : rect.bottom() + 1;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = QRect(left, top, right - left, bottom - top);
        opt.section = section;
        opt.text = levels[level];
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    }
    painter->restore();
}

// --- grid ----------------------------------------------------------------------

TListGrid::TListGrid(QWidget* parent) : QTableView(parent) {
    setHorizontalHeader(new TGroupedHeader(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setVisible(false);
    setAlternatingRowColors(true);
}

TListModel* TListGrid::ListModel() const { return qobject_cast<TListModel*>(model()); }

void TListGrid::selectAll() {
    FSelectingAll = true;
    QTableView::selectAll();
    FSelectingAll = false;
    FAll = model() && model()->rowCount() > 0;
}

void TListGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (!FSelectingAll) FAll = false;
    QTableView::selectionChanged(selected, deselected);
}

TGridSelection TListGrid::Selection() const {
    TGridSelection s;
    s.All = FAll;
    if (FAll || !selectionModel() || !ListModel()) return s;
    for (const QModelIndex& i : selectionModel()->selectedRows()) s.Marked.push_back(ListModel()->KeyAt(i.row()));
    return s;
}

void TListGrid::ClearSelection() {
    if (selectionModel()) selectionModel()->clearSelection();
    FAll = false;
}

void TListGrid::FollowSet() {
    TListModel* m = ListModel();
    if (!m || !selectionModel()) return;
    const int row = m->CurrentRow();
    if (row < 0) return;
    const QModelIndex at = m->index(row, std::max(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    scrollTo(at);
}

void TListGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopyRows();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TListGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    // An open cell editor takes the focus without the grid being left, and
    // so does a window coming up over the editor: the picker or display
    // dialog of an add or edit in progress, whose row is not ready to post.
    const bool windowChange = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
    if (!windowChange && !isAncestorOf(QApplication::focusWidget())) Q_EMIT Left();
}

void TListGrid::CopyRows() {
    if (!model()) return;
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows()) rows << i.row();
    if (rows.isEmpty() && currentIndex().isValid()) rows << currentIndex().row();
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int r : rows) {
        QStringList cells;
        for (int c = 0; c < model()->columnCount(); ++c)
            if (!isColumnHidden(c)) {
                const QModelIndex at = model()->index(r, c);
                const auto* d = qobject_cast<const QStyledItemDelegate*>(itemDelegateForIndex(at));
                cells << (d ? d->displayText(at.data(), locale()) : at.data().toString());
            }
        lines << cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// --- delegates -----------------------------------------------------------------

void TColourCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    bool ok = false;
    const qlonglong v = index.data(Qt::EditRole).toString().toLongLong(&ok);
    if (!ok) return;
    const auto c = static_cast<std::uint32_t>(v);
    painter->fillRect(option.rect.adjusted(1, 1, -1, -1), TColorCombo::ToQColor(static_cast<TColorCombo::TColor>(c)));
}

TPickListDelegate::TPickListDelegate(QStringList texts, QObject* parent)
    : QStyledItemDelegate(parent), FTexts(std::move(texts)) {}

QString TPickListDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    bool ok = false;
    const int i = value.toString().toInt(&ok);
    if (ok && i >= 0 && i < FTexts.size()) return FTexts[i];
    return QStyledItemDelegate::displayText(value, locale);
}

QWidget* TPickListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->addItems(FTexts);
    return box;
}

void TPickListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    bool ok = false;
    const int i = index.data(Qt::EditRole).toString().toInt(&ok);
    static_cast<QComboBox*>(editor)->setCurrentIndex(ok ? i : -1);
}

void TPickListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const int i = static_cast<QComboBox*>(editor)->currentIndex();
    model->setData(index, i < 0 ? QString() : QString::number(i));
}

TSpinDelegate::TSpinDelegate(int low, int high, QObject* parent) : QStyledItemDelegate(parent), FLow(low), FHigh(high) {}

QWidget* TSpinDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new QSpinBox(parent);
    box->setRange(FLow, FHigh);
    return box;
}

void TSpinDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    static_cast<QSpinBox*>(editor)->setValue(index.data(Qt::EditRole).toString().toInt());
}

void TSpinDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    model->setData(index, QString::number(static_cast<QSpinBox*>(editor)->value()));
}

}  // namespace Viewer
