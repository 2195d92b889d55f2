#include "platform/ui/data_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <exception>

#include "platform/ui/find_dialog.h"

namespace canteen::ui {

namespace {

// Paints a cell from one CellStyle: formatted text, cell hook, selection.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(DataGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const CellStyle cell = grid_.gridModel()->cellStyle(index.row(), index.column());
        const bool selected = option.state & QStyle::State_Selected;
        const bool active = option.state & QStyle::State_Active;
        const QPalette& pal = option.palette;
        painter->save();
        if (selected) {
            painter->fillRect(option.rect, pal.brush(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        } else if (cell.background.isValid()) {
            painter->fillRect(option.rect, cell.background);
        }
        if (!cell.text.isEmpty()) {
            QColor fg = selected ? pal.color(active ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText)
                                 : (cell.foreground.isValid() ? cell.foreground : pal.color(QPalette::Text));
            painter->setPen(fg);
            QFont font = option.font;
            if (cell.bold)
                font.setBold(true);
            painter->setFont(font);
            const QRect r = option.rect.adjusted(3, 0, -3, 0);
            const QString text = QFontMetrics(font).elidedText(cell.text, Qt::ElideRight, r.width());
            painter->drawText(r, static_cast<int>(cell.alignment) | Qt::TextSingleLine, text);
        }
        if (option.state & QStyle::State_HasFocus) {
            QPen pen(pal.color(QPalette::Text));
            pen.setStyle(Qt::DotLine);
            painter->setPen(pen);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    DataGrid& grid_;
};

bool matches(const QString& cell, const FindOptions& o)
{
    const Qt::CaseSensitivity cs = o.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    switch (o.match) {
    case FindMatch::Anywhere: return cell.contains(o.text, cs);
    case FindMatch::WholeField: return cell.compare(o.text, cs) == 0;
    case FindMatch::FromStart: return cell.startsWith(o.text, cs);
    }
    return false;
}

} // namespace

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    footer_ = new GridFooter(*this);
    model_ = new DataGridModel(this);
    setModel(model_);
    setItemDelegate(new GridDelegate(*this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSortingEnabled(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    QHeaderView* v = verticalHeader();
    v->hide();
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setMinimumSectionSize(1);
    v->setDefaultSectionSize(fontMetrics().height() + 6);

    QHeaderView* h = horizontalHeader();
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(false);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setDefaultAlignment(Qt::AlignCenter);
    h->setMinimumSectionSize(8);
    connect(h, &QHeaderView::sectionClicked, this, &DataGrid::onSectionClicked);
    connect(h, &QHeaderView::sectionResized, this, &DataGrid::onSectionResized);
    connect(h, &QHeaderView::sectionMoved, this, [this] {
        if (footer_)
            footer_->update();
    });

    connect(model_, &DataGridModel::footerChanged, footer_, qOverload<>(&QWidget::update));
    connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::onModelReset);
}

DataGrid::~DataGrid() = default;

// ---- content ---------------------------------------------------------------

void DataGrid::setDataset(db::Dataset* dataset)
{
    for (const auto& c : datasetConnections_)
        disconnect(c);
    datasetConnections_.clear();
    model_->setDataset(dataset);
    if (dataset)
        datasetConnections_ << connect(dataset, &db::Dataset::currentChanged, this, &DataGrid::onDatasetCurrent);
    onModelReset();
}

db::Dataset* DataGrid::dataset() const
{
    return model_->dataset();
}

void DataGrid::refresh()
{
    model_->refresh();
}

void DataGrid::setColumns(QVector<GridColumn> columns)
{
    model_->setColumns(std::move(columns));
    markers_ = QVector<SortMarker>(model_->columns().size(), SortMarker::None);
    horizontalHeader()->setSortIndicatorShown(false);
    applyColumnGeometry();
}

void DataGrid::addColumn(GridColumn column)
{
    QVector<GridColumn> cols = model_->columns();
    cols.append(std::move(column));
    const QVector<SortMarker> keep = markers_;
    setColumns(std::move(cols));
    for (int i = 0; i < keep.size() && i < markers_.size(); ++i)
        markers_[i] = keep[i];
}

const QVector<GridColumn>& DataGrid::columns() const
{
    return model_->columns();
}

const GridColumn& DataGrid::gridColumn(int index) const
{
    return model_->column(index);
}

int DataGrid::columnCount() const
{
    return static_cast<int>(model_->columns().size());
}

int DataGrid::columnIndex(const QString& field) const
{
    return model_->columnIndex(field);
}

void DataGrid::updateColumn(const QString& field, const std::function<void(GridColumn&)>& change)
{
    const int i = columnIndex(field);
    if (i < 0)
        return;
    model_->updateColumn(i, change);
    applyColumnGeometry();
}

void DataGrid::setColumnsFromFields(int width)
{
    QVector<GridColumn> cols;
    if (auto* ds = dataset())
        for (const auto& f : ds->fields())
            cols.append(GridColumn(f.name, f.name, width));
    setColumns(std::move(cols));
}

void DataGrid::setCellHook(CellHook hook)
{
    model_->setCellHook(std::move(hook));
}

void DataGrid::setShownTexts(QHash<QString, QString> texts)
{
    model_->setShownTexts(std::move(texts));
}

void DataGrid::setReadOnly(bool readOnly)
{
    model_->setEditable(!readOnly);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
}

QString DataGrid::cellText(int row, int column) const
{
    return model_->cellStyle(row, column).text;
}

QString DataGrid::displayText(int row, int column) const
{
    return model_->displayText(row, column);
}

void DataGrid::applyColumnGeometry()
{
    applyingGeometry_ = true;
    const auto& cols = model_->columns();
    for (int i = 0; i < cols.size(); ++i) {
        setColumnHidden(i, !cols[i].visible);
        if (cols[i].visible)
            QTableView::setColumnWidth(i, cols[i].width);
    }
    applyingGeometry_ = false;
    if (fit_)
        fitColumns();
    if (footerExplicit_ == false)
        footerWanted_ = model_->hasFooter();
    updateGeometries();
    footer_->update();
}

void DataGrid::onSectionResized(int logical, int, int newSize)
{
    if (!applyingGeometry_ && !fit_ && newSize > 0 && !isColumnHidden(logical))
        model_->storeGeometry(logical, newSize, true);
    footer_->update();
}

// ---- current cell ------------------------------------------------------------

int DataGrid::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int DataGrid::currentColumnIndex() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

QString DataGrid::currentField() const
{
    const int c = currentColumnIndex();
    return c >= 0 ? model_->column(c).field : QString();
}

QString DataGrid::currentText() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? model_->displayText(i.row(), i.column()) : QString();
}

void DataGrid::setCurrentCell(int row, int column)
{
    const QModelIndex i = model_->index(row, column);
    if (i.isValid())
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
}

int DataGrid::firstVisibleColumn() const
{
    const QHeaderView* h = horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!syncing_ && current.isValid() && current.row() != previous.row()) {
        if (auto* ds = dataset(); ds && ds->recNo() != current.row()) {
            syncing_ = true;
            ds->moveTo(current.row());
            syncing_ = false;
        }
    }
    emit currentCellChanged(current.isValid() ? current.row() : -1, current.isValid() ? current.column() : -1);
}

void DataGrid::onDatasetCurrent(int row)
{
    if (syncing_ || row < 0 || row >= model_->rowCount())
        return;
    if (currentIndex().isValid() && currentIndex().row() == row)
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : firstVisibleColumn();
    if (column < 0)
        return;
    syncing_ = true;
    selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void DataGrid::onModelReset()
{
    if (auto* ds = dataset(); ds && ds->recNo() >= 0)
        onDatasetCurrent(ds->recNo());
    footer_->update();
}

// ---- footer ------------------------------------------------------------------

void DataGrid::setFooterVisible(bool visible)
{
    footerExplicit_ = true;
    footerWanted_ = visible;
    updateGeometries();
}

bool DataGrid::isFooterVisible() const
{
    return footerWanted_;
}

QString DataGrid::footerText(int column) const
{
    return model_->footerText(column);
}

QString DataGrid::footerText(const QString& field) const
{
    return model_->footerText(columnIndex(field));
}

int DataGrid::footerHeight() const
{
    return footerWanted_ ? verticalHeader()->defaultSectionSize() + 2 : 0;
}

void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (placing_ || !footer_)
        return;
    placing_ = true;
    // QTableView sets the top and left margins for its headers; the bottom
    // one is the footer's.
    const QMargins m = viewportMargins();
    const int fh = footerHeight();
    if (m.bottom() != fh)
        setViewportMargins(m.left(), m.top(), m.right(), fh);
    placeFooter();
    placing_ = false;
}

void DataGrid::placeFooter()
{
    const int fh = footerHeight();
    footer_->setVisible(fh > 0);
    if (fh <= 0)
        return;
    const QRect vp = viewport()->geometry();
    footer_->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), fh);
    footer_->raise();
    footer_->update();
}

void DataGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    if (fit_)
        fitColumns();
    placeFooter();
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        footer_->update();
}

// ---- sorting -----------------------------------------------------------------

SortMarker DataGrid::sortMarker(int column) const
{
    return column >= 0 && column < markers_.size() ? markers_[column] : SortMarker::None;
}

void DataGrid::onSectionClicked(int logical)
{
    clickTitle(logical);
}

bool DataGrid::clickTitle(int column)
{
    if (column < 0 || column >= columnCount() || !model_->column(column).sortable)
        return false;
    if (markers_.size() != columnCount())
        markers_ = QVector<SortMarker>(columnCount(), SortMarker::None);
    const SortMarker next = markers_[column] == SortMarker::Down ? SortMarker::Up : SortMarker::Down;
    const QString text =
        model_->column(column).field + (next == SortMarker::Down ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    try {
        if (sortHandler_)
            sortHandler_(text);
        else if (auto* ds = dataset())
            ds->setSort(text);
        else
            return false;
    } catch (const std::exception&) {
        // The dataset cannot sort by this column: the click is ignored.
        return false;
    }
    if (!keepOtherMarkers_)
        markers_.fill(SortMarker::None);
    markers_[column] = next;
    sortText_ = text;
    QHeaderView* h = horizontalHeader();
    h->setSortIndicatorShown(true);
    // Qt draws the ascending indicator as a down arrow.
    h->setSortIndicator(column, next == SortMarker::Down ? Qt::AscendingOrder : Qt::DescendingOrder);
    emit sortChanged(text);
    return true;
}

void DataGrid::clearSortMarkers()
{
    markers_.fill(SortMarker::None);
    sortText_.clear();
    horizontalHeader()->setSortIndicatorShown(false);
}

void DataGrid::setSortHandler(std::function<void(const QString&)> handler)
{
    sortHandler_ = std::move(handler);
}

// ---- layout ------------------------------------------------------------------

QVector<ColumnLayout> DataGrid::columnLayout() const
{
    QVector<ColumnLayout> out;
    const QHeaderView* h = horizontalHeader();
    const auto& cols = model_->columns();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical < 0 || logical >= cols.size())
            continue;
        const GridColumn& c = cols[logical];
        const bool shown = !h->isSectionHidden(logical);
        out.append({c.field, c.title, shown ? h->sectionSize(logical) : c.width, shown});
    }
    return out;
}

bool DataGrid::setColumnLayoutAt(int position, int width, bool visible)
{
    const QHeaderView* h = horizontalHeader();
    if (position < 0 || position >= h->count() || width < 0)
        return false;
    const int logical = h->logicalIndex(position);
    model_->storeGeometry(logical, width, visible);
    applyColumnGeometry();
    return true;
}

bool DataGrid::setColumnWidth(const QString& field, int width)
{
    const int i = columnIndex(field);
    if (i < 0 || width < 0)
        return false;
    model_->storeGeometry(i, width, model_->column(i).visible);
    applyColumnGeometry();
    return true;
}

bool DataGrid::setColumnVisible(const QString& field, bool visible)
{
    const int i = columnIndex(field);
    if (i < 0)
        return false;
    model_->storeGeometry(i, model_->column(i).width, visible);
    applyColumnGeometry();
    return true;
}

int DataGrid::columnWidth(const QString& field) const
{
    const int i = columnIndex(field);
    if (i < 0)
        return -1;
    return isColumnHidden(i) ? model_->column(i).width : horizontalHeader()->sectionSize(i);
}

bool DataGrid::isColumnVisible(const QString& field) const
{
    const int i = columnIndex(field);
    return i >= 0 && !isColumnHidden(i);
}

void DataGrid::setFitColumnsToWidth(bool fit)
{
    fit_ = fit;
    setHorizontalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    applyColumnGeometry();
}

void DataGrid::fitColumns()
{
    const auto& cols = model_->columns();
    int designed = 0;
    int last = -1;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].visible) {
            designed += std::max(1, cols[i].width);
            last = i;
        }
    const int available = viewport()->width();
    if (designed <= 0 || available <= 0)
        return;
    applyingGeometry_ = true;
    int used = 0;
    for (int i = 0; i < cols.size(); ++i) {
        if (!cols[i].visible)
            continue;
        int w = i == last ? available - used
                          : static_cast<int>(static_cast<qint64>(std::max(1, cols[i].width)) * available / designed);
        w = std::max(w, 8);
        QTableView::setColumnWidth(i, w);
        used += w;
    }
    applyingGeometry_ = false;
}

// ---- find --------------------------------------------------------------------

CellPos DataGrid::find(const FindOptions& options, CellPos from) const
{
    if (options.text.isEmpty())
        return {};
    const QHeaderView* h = horizontalHeader();
    QVector<int> order; // logical columns in display order
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (h->isSectionHidden(logical))
            continue;
        if (!options.field.isEmpty() && model_->column(logical).field.compare(options.field, Qt::CaseInsensitive) != 0)
            continue;
        order.append(logical);
    }
    const int rows = model_->rowCount();
    const int n = static_cast<int>(order.size());
    if (n == 0 || rows == 0)
        return {};
    // Position as a running number over (row, display column).
    qint64 pos;
    if (!from.isValid()) {
        pos = options.forward ? -1 : static_cast<qint64>(rows) * n;
    } else {
        int at = static_cast<int>(order.indexOf(from.column));
        if (at < 0)
            at = options.forward ? -1 : n; // the start column is not searched: from its row's edge
        pos = static_cast<qint64>(from.row) * n + at;
    }
    const qint64 total = static_cast<qint64>(rows) * n;
    const qint64 step = options.forward ? 1 : -1;
    for (qint64 p = pos + step; p >= 0 && p < total; p += step) {
        const int row = static_cast<int>(p / n);
        const int column = order[static_cast<int>(p % n)];
        if (matches(model_->displayText(row, column), options))
            return {row, column};
    }
    return {};
}

bool DataGrid::findNext(const FindOptions& options)
{
    lastFind_ = options;
    CellPos from;
    if (currentIndex().isValid())
        from = {currentIndex().row(), currentIndex().column()};
    const CellPos found = find(options, from);
    if (!found.isValid())
        return false;
    setCurrentCell(found.row, found.column);
    scrollTo(model_->index(found.row, found.column));
    return true;
}

GridFindDialog* DataGrid::showFindDialog()
{
    if (!findDialog_)
        findDialog_ = new GridFindDialog(*this);
    findDialog_->reloadColumns();
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
    return findDialog_;
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Find)) {
        showFindDialog();
        return;
    }
    if (event->key() == Qt::Key_F3 && !lastFind_.text.isEmpty()) {
        FindOptions o = lastFind_;
        o.forward = !(event->modifiers() & Qt::ShiftModifier);
        findNext(o);
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- footer widget -------------------------------------------------------------

GridFooter::GridFooter(DataGrid& grid) : QWidget(&grid), grid_(grid)
{
    setObjectName(QStringLiteral("footer"));
    setAutoFillBackground(false);
}

QSize GridFooter::sizeHint() const
{
    return {grid_.viewport()->width(), grid_.verticalHeader()->defaultSectionSize() + 2};
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    const QColor line = pal.color(QPalette::Mid);
    p.setPen(line);
    p.drawLine(0, 0, width(), 0);
    const QHeaderView* h = grid_.horizontalHeader();
    const DataGridModel* m = grid_.gridModel();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (h->isSectionHidden(logical))
            continue;
        const int x = h->sectionViewportPosition(logical);
        const int w = h->sectionSize(logical);
        if (x + w < 0 || x > width())
            continue;
        const QRect cell(x, 1, w, height() - 1);
        p.setPen(line);
        p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
        const QString text = m->footerText(logical);
        if (text.isEmpty())
            continue;
        const QColor c = m->footerColor(logical);
        p.setPen(c.isValid() ? c : pal.color(QPalette::ButtonText));
        const QRect r = cell.adjusted(3, 0, -4, 0);
        p.drawText(r, static_cast<int>(m->footerAlignment(logical)) | Qt::TextSingleLine,
                   fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    }
}

} // namespace canteen::ui
