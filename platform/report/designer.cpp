#include "platform/report/designer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/report/report.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"

namespace canteen::report {

// ===========================================================================
// DesignerModel

DesignerModel::DesignerModel(QObject* parent) : QObject(parent) {}

void DesignerModel::open(const QString& path)
{
    Template t;
    const QString existing = resolvePathNoCase(path);
    if (!existing.isEmpty()) {
        t = Template::load(existing);
    } else {
        // A new template: a title, column titles, one line per row, the sums.
        t.title = QFileInfo(path).completeBaseName();
        Band& title = t.ensureBand(BandType::Title, 22);
        for (const char* name : {"Memo_GSName", "Memo_RQ"}) {
            TextObject o;
            o.name = QString::fromLatin1(name);
            o.rect = title.objects.isEmpty() ? QRectF(0, 0, 190, 10) : QRectF(0, 12, 120, 7);
            o.align = title.objects.isEmpty() ? (Qt::AlignHCenter | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter);
            o.font.size = title.objects.isEmpty() ? 14 : 0;
            o.font.bold = title.objects.isEmpty();
            title.objects.push_back(o);
        }
        t.ensureBand(BandType::ColumnHeader, 7);
        t.ensureBand(BandType::Detail, 6);
        Band& summary = t.ensureBand(BandType::Summary, 16);
        TextObject maker;
        maker.name = QStringLiteral("Memo_Maker");
        maker.rect = QRectF(0, 9, 80, 6);
        summary.objects.push_back(maker);
    }
    template_ = std::move(t);
    path_ = existing.isEmpty() ? path : existing;
    modified_ = false;
    emit changed();
}

void DesignerModel::setTemplate(Template t, const QString& path)
{
    template_ = std::move(t);
    template_.normalise();
    path_ = path;
    modified_ = false;
    emit changed();
}

void DesignerModel::save()
{
    if (path_.isEmpty())
        throw ReportError(QStringLiteral("报表文件名为空"));
    template_.save(path_);
    modified_ = false;
    emit changed();
}

void DesignerModel::saveAs(const QString& path)
{
    template_.save(path);
    path_ = path;
    modified_ = false;
    emit changed();
}

void DesignerModel::touch()
{
    modified_ = true;
    emit changed();
}

void DesignerModel::checkBand(int band) const
{
    if (band < 0 || band >= template_.bands.size())
        throw ReportError(QStringLiteral("报表区序号超出范围：%1").arg(band));
}

void DesignerModel::checkObject(int band, int object) const
{
    checkBand(band);
    if (object < 0 || object >= template_.bands[band].objects.size())
        throw ReportError(QStringLiteral("对象序号超出范围：%1").arg(object));
}

void DesignerModel::checkColumn(int column) const
{
    if (column < 0 || column >= template_.columns.size())
        throw ReportError(QStringLiteral("栏目序号超出范围：%1").arg(column));
}

void DesignerModel::setTitle(const QString& title)
{
    if (template_.title == title)
        return;
    template_.title = title;
    touch();
}

void DesignerModel::setPage(const PageSetup& page)
{
    if (template_.page == page)
        return;
    template_.page = page;
    touch();
}

void DesignerModel::setFont(const FontSpec& font)
{
    if (template_.font == font)
        return;
    template_.font = font;
    touch();
}

void DesignerModel::setGridLines(bool on)
{
    if (template_.gridLines == on)
        return;
    template_.gridLines = on;
    touch();
}

int DesignerModel::addBand(BandType type)
{
    const double height = type == BandType::Title ? 20 : type == BandType::Summary ? 14 : type == BandType::Detail ? 6 : 8;
    const bool had = template_.band(type) != nullptr;
    template_.ensureBand(type, height);
    if (!had)
        touch();
    for (int i = 0; i < template_.bands.size(); ++i)
        if (template_.bands[i].type == type)
            return i;
    return -1;
}

void DesignerModel::removeBand(int band)
{
    checkBand(band);
    template_.bands.removeAt(band);
    touch();
}

void DesignerModel::setBand(int band, double height, const QString& groupField, const QString& label, double sumRowHeight)
{
    checkBand(band);
    Band& b = template_.bands[band];
    if (b.height == height && b.groupField == groupField && b.label == label && b.sumRowHeight == sumRowHeight)
        return;
    b.height = std::max(0.0, height);
    b.groupField = groupField;
    b.label = label;
    b.sumRowHeight = std::clamp(sumRowHeight, 0.0, b.height);
    touch();
}

int DesignerModel::addObject(int band, const QString& text)
{
    checkBand(band);
    int n = 1;
    while (template_.object(QStringLiteral("Memo%1").arg(n)))
        ++n;
    TextObject o;
    o.name = QStringLiteral("Memo%1").arg(n);
    Band& b = template_.bands[band];
    o.rect = QRectF(0, 0, 40, std::min(6.0, std::max(3.0, b.height)));
    o.text = text;
    b.objects.push_back(o);
    touch();
    return int(b.objects.size()) - 1;
}

void DesignerModel::removeObject(int band, int object)
{
    checkObject(band, object);
    template_.bands[band].objects.removeAt(object);
    touch();
}

void DesignerModel::setObject(int band, int object, const TextObject& value)
{
    checkObject(band, object);
    TextObject& o = template_.bands[band].objects[object];
    if (o == value)
        return;
    o = value;
    o.rect.setWidth(std::max(1.0, o.rect.width()));
    o.rect.setHeight(std::max(1.0, o.rect.height()));
    touch();
}

void DesignerModel::setObjectText(int band, int object, const QString& text)
{
    checkObject(band, object);
    TextObject o = template_.bands[band].objects[object];
    o.text = text;
    setObject(band, object, o);
}

void DesignerModel::moveObject(int band, int object, const QPointF& topLeft)
{
    checkObject(band, object);
    TextObject o = template_.bands[band].objects[object];
    o.rect.moveTopLeft(QPointF(std::max(0.0, topLeft.x()), std::max(0.0, topLeft.y())));
    setObject(band, object, o);
}

bool DesignerModel::findObject(const QString& name, int* band, int* object) const
{
    for (int b = 0; b < template_.bands.size(); ++b)
        for (int o = 0; o < template_.bands[b].objects.size(); ++o)
            if (template_.bands[b].objects[o].name.compare(name, Qt::CaseInsensitive) == 0) {
                *band = b;
                *object = o;
                return true;
            }
    return false;
}

int DesignerModel::addColumn(const Column& column)
{
    if (column.field.trimmed().isEmpty())
        throw ReportError(QStringLiteral("栏目必须绑定字段"));
    template_.columns.push_back(column);
    touch();
    return int(template_.columns.size()) - 1;
}

void DesignerModel::removeColumn(int column)
{
    checkColumn(column);
    template_.columns.removeAt(column);
    touch();
}

void DesignerModel::setColumn(int column, const Column& value)
{
    checkColumn(column);
    if (template_.columns[column] == value)
        return;
    if (value.field.trimmed().isEmpty())
        throw ReportError(QStringLiteral("栏目必须绑定字段"));
    template_.columns[column] = value;
    template_.columns[column].width = std::max(1.0, value.width);
    touch();
}

void DesignerModel::moveColumn(int from, int to)
{
    checkColumn(from);
    checkColumn(to);
    if (from == to)
        return;
    template_.columns.move(from, to);
    touch();
}

// ===========================================================================
// DesignCanvas: the page with its bands, columns and objects

namespace {
constexpr double kScale = 3.0; // pixels per millimetre on the canvas
constexpr int kBandBar = 16;   // caption bar above each band
constexpr int kMargin = 12;

Qt::Alignment alignOf(int index)
{
    switch (index) {
    case 1: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

int alignIndex(Qt::Alignment a)
{
    return (a & Qt::AlignHCenter) ? 1 : (a & Qt::AlignRight) ? 2 : 0;
}
} // namespace

class DesignCanvas : public QWidget {
public:
    explicit DesignCanvas(DesignerWindow* window) : QWidget(window), window_(window)
    {
        setObjectName(QStringLiteral("canvas"));
        setMouseTracking(false);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0xd8, 0xd8, 0xd8));
        setPalette(pal);
    }

    struct Hit {
        QRectF rect;
        DesignerWindow::Selection sel;
    };

    QSize sizeHint() const override
    {
        const Template& t = window_->model().reportTemplate();
        double h = kMargin * 2 + t.page.marginTop * kScale;
        for (const Band& b : t.bands)
            h += kBandBar + b.height * kScale;
        return QSize(int(t.page.paperSize().width() * kScale) + kMargin * 2, int(h) + 20);
    }

    void relayout()
    {
        hits_.clear();
        const Template& t = window_->model().reportTemplate();
        const double left = kMargin + t.page.marginLeft * kScale;
        double y = kMargin + t.page.marginTop * kScale;
        double colTotal = 0;
        for (const Column& c : t.columns)
            colTotal += c.width;
        const double area = t.page.printableRect().width();
        const double factor = (t.fitWidth && colTotal > area && colTotal > 0) ? area / colTotal : 1.0;
        bandTops_.clear();
        for (int bi = 0; bi < t.bands.size(); ++bi) {
            const Band& b = t.bands[bi];
            hits_.push_back(
                {QRectF(kMargin, y, t.page.paperSize().width() * kScale, kBandBar), {DesignerWindow::Kind::Band, bi, -1}});
            y += kBandBar;
            bandTops_.push_back(y);
            const bool table = b.type == BandType::ColumnHeader || b.type == BandType::Detail ||
                               b.type == BandType::GroupFooter || (b.type == BandType::Summary && b.sumRowHeight > 0);
            // Objects first so that they win the hit test over cells.
            for (int oi = int(b.objects.size()) - 1; oi >= 0; --oi) {
                const QRectF r = b.objects[oi].rect;
                hits_.push_back({QRectF(left + r.x() * kScale, y + r.y() * kScale, r.width() * kScale, r.height() * kScale),
                                 {DesignerWindow::Kind::Object, bi, oi}});
            }
            if (table) {
                const double rowH = (b.type == BandType::Summary ? b.sumRowHeight : b.height) * kScale;
                double x = left;
                for (int ci = 0; ci < t.columns.size(); ++ci) {
                    const double w = t.columns[ci].width * factor * kScale;
                    hits_.push_back({QRectF(x, y, w, rowH), {DesignerWindow::Kind::Column, bi, ci}});
                    x += w;
                }
            }
            hits_.push_back({QRectF(kMargin, y, t.page.paperSize().width() * kScale, b.height * kScale),
                             {DesignerWindow::Kind::Band, bi, -1}});
            y += b.height * kScale;
        }
        updateGeometry();
        resize(sizeHint());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        relayout();
        const Template& t = window_->model().reportTemplate();
        QPainter p(this);
        const QSizeF paper = t.page.paperSize();
        const QRectF pageRect(kMargin, kMargin, paper.width() * kScale, height() - 2 * kMargin);
        p.fillRect(pageRect, Qt::white);
        p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1, Qt::DashLine));
        p.drawLine(QPointF(kMargin + t.page.marginLeft * kScale, kMargin),
                   QPointF(kMargin + t.page.marginLeft * kScale, pageRect.bottom()));
        p.drawLine(QPointF(pageRect.right() - t.page.marginRight * kScale, kMargin),
                   QPointF(pageRect.right() - t.page.marginRight * kScale, pageRect.bottom()));

        const auto sel = window_->selection();
        QFont small = Report::resolveFont(FontSpec{}, kScale);
        small.setPixelSize(11);
        for (const Hit& h : hits_) {
            const Template& tt = t;
            if (h.sel.kind == DesignerWindow::Kind::Band && h.rect.height() == kBandBar) {
                const Band& b = tt.bands[h.sel.band];
                const bool selected = sel.kind == DesignerWindow::Kind::Band && sel.band == h.sel.band;
                p.fillRect(h.rect, selected ? QColor(0x9f, 0xc5, 0xf8) : QColor(0xe8, 0xe8, 0xf0));
                p.setPen(Qt::darkGray);
                p.setFont(small);
                QString caption = bandTypeCaption(b.type);
                if (b.type == BandType::GroupFooter && !b.groupField.isEmpty())
                    caption += QStringLiteral("（按 %1）").arg(b.groupField);
                p.drawText(h.rect.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
            }
        }
        // Table cells.
        for (const Hit& h : hits_) {
            if (h.sel.kind != DesignerWindow::Kind::Column)
                continue;
            const Band& b = t.bands[h.sel.band];
            const Column& c = t.columns[h.sel.index];
            QString text;
            switch (b.type) {
            case BandType::ColumnHeader: text = c.title; break;
            case BandType::Detail: text = QStringLiteral("[%1]").arg(c.field); break;
            default:
                text = c.sum ? QStringLiteral("Σ%1").arg(c.field)
                             : (h.sel.index == 0 ? (b.label.isEmpty() ? QStringLiteral("小计") : b.label) : QString());
            }
            const bool selected = sel.kind == DesignerWindow::Kind::Column && sel.index == h.sel.index;
            if (selected)
                p.fillRect(h.rect, QColor(0xdd, 0xea, 0xfd));
            p.setPen(QColor(0x60, 0x60, 0x60));
            p.drawRect(h.rect);
            p.setFont(small);
            p.drawText(h.rect.adjusted(2, 0, -2, 0),
                       int(b.type == BandType::ColumnHeader ? (Qt::AlignHCenter | Qt::AlignVCenter) : c.align), text);
        }
        // Objects.
        for (const Hit& h : hits_) {
            if (h.sel.kind != DesignerWindow::Kind::Object)
                continue;
            const TextObject& o = t.bands[h.sel.band].objects[h.sel.index];
            const bool selected = sel.kind == DesignerWindow::Kind::Object && sel.band == h.sel.band && sel.index == h.sel.index;
            FontSpec f = o.font;
            if (f.family.isEmpty())
                f.family = t.font.family;
            if (f.size <= 0)
                f.size = t.font.size;
            p.setFont(Report::resolveFont(f, kScale));
            p.setPen(o.text.isEmpty() ? QColor(0xa0, 0xa0, 0xa0) : (o.font.color.isValid() ? o.font.color : QColor(Qt::black)));
            p.drawText(h.rect.adjusted(2, 0, -2, 0), int(o.align) | (o.wordWrap ? Qt::TextWordWrap : 0),
                       o.text.isEmpty() ? o.name : o.text);
            p.setPen(QPen(selected ? QColor(0x1a, 0x73, 0xe8) : QColor(0xb0, 0xb0, 0xb0), selected ? 2 : 1,
                          o.frame ? Qt::SolidLine : Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(h.rect);
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        relayout();
        const QPointF pos = e->position();
        for (const Hit& h : hits_) {
            if (!h.rect.contains(pos))
                continue;
            window_->select(h.sel);
            if (h.sel.kind == DesignerWindow::Kind::Object) {
                dragging_ = true;
                dragSel_ = h.sel;
                dragOffset_ = pos - h.rect.topLeft();
            }
            return;
        }
        window_->select({DesignerWindow::Kind::Page, -1, -1});
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!dragging_ || !(e->buttons() & Qt::LeftButton))
            return;
        const Template& t = window_->model().reportTemplate();
        if (dragSel_.band < 0 || dragSel_.band >= bandTops_.size())
            return;
        const double left = kMargin + t.page.marginLeft * kScale;
        const QPointF topLeft = e->position() - dragOffset_;
        // Snapped to half millimetres.
        const double xmm = std::round((topLeft.x() - left) / kScale * 2) / 2;
        const double ymm = std::round((topLeft.y() - bandTops_[dragSel_.band]) / kScale * 2) / 2;
        window_->model().moveObject(dragSel_.band, dragSel_.index, QPointF(xmm, ymm));
        if (moved)
            moved();
        update();
    }

public:
    // Called after an object was dragged to a new place.
    std::function<void()> moved;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

private:
    DesignerWindow* window_;
    QVector<Hit> hits_;
    QVector<double> bandTops_;
    bool dragging_ = false;
    DesignerWindow::Selection dragSel_;
    QPointF dragOffset_;
};

// ===========================================================================
// DesignerWindow

namespace {
enum TreeRole { RoleKind = Qt::UserRole + 1, RoleBand, RoleIndex };

QDoubleSpinBox* mmSpin(QWidget* parent, const char* name, double max = 2000)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

// The property fields at the top of their page, not spread over its height.
QWidget* topAligned(QWidget* form)
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(form);
    v->addStretch(1);
    return page;
}

QComboBox* alignCombo(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    return c;
}
} // namespace

DesignerWindow::DesignerWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmDesigner"));
    resize(1200, 780);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    root->addLayout(bar);
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        bar->addWidget(b);
        return b;
    };
    connect(button("btnSave", QStringLiteral("保存")), &QToolButton::clicked, this, &DesignerWindow::save);
    connect(button("btnSaveAs", QStringLiteral("另存为")), &QToolButton::clicked, this, &DesignerWindow::saveAs);
    bar->addSpacing(12);
    connect(button("btnAddText", QStringLiteral("添加文本")), &QToolButton::clicked, this, &DesignerWindow::addText);
    connect(button("btnAddColumn", QStringLiteral("添加栏目")), &QToolButton::clicked, this, &DesignerWindow::addColumn);
    auto* addBandBtn = button("btnAddBand", QStringLiteral("添加报表区"));
    auto* bandMenu = new QMenu(addBandBtn);
    for (BandType type : {BandType::Title, BandType::PageHeader, BandType::ColumnHeader, BandType::Detail, BandType::GroupFooter,
                          BandType::Summary, BandType::PageFooter}) {
        bandMenu->addAction(bandTypeCaption(type), this, [this, type] { addBand(int(type)); });
    }
    addBandBtn->setMenu(bandMenu);
    addBandBtn->setPopupMode(QToolButton::InstantPopup);
    connect(button("btnDelete", QStringLiteral("删除")), &QToolButton::clicked, this, &DesignerWindow::deleteSelected);
    connect(button("btnColLeft", QStringLiteral("栏目左移")), &QToolButton::clicked, this, &DesignerWindow::moveColumnLeft);
    connect(button("btnColRight", QStringLiteral("栏目右移")), &QToolButton::clicked, this, &DesignerWindow::moveColumnRight);
    bar->addSpacing(12);
    connect(button("btnPreview", QStringLiteral("预览")), &QToolButton::clicked, this, &DesignerWindow::preview);
    bar->addStretch(1);
    connect(button("btnClose", QStringLiteral("关闭")), &QToolButton::clicked, this, &QDialog::reject);

    auto* split = new QSplitter(this);
    root->addWidget(split, 1);

    tree_ = new QTreeWidget(split);
    tree_->setObjectName(QStringLiteral("treeBands"));
    tree_->setHeaderLabel(QStringLiteral("报表结构"));
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item || loadingProps_)
            return;
        Selection s;
        s.kind = Kind(item->data(0, RoleKind).toInt());
        s.band = item->data(0, RoleBand).toInt();
        s.index = item->data(0, RoleIndex).toInt();
        select(s);
    });

    auto* scroll = new QScrollArea(split);
    canvas_ = new DesignCanvas(this);
    canvas_->moved = [this] { showProperties(); };
    scroll->setWidget(canvas_);
    scroll->setObjectName(QStringLiteral("canvasView"));

    props_ = new QStackedWidget(split);
    props_->setObjectName(QStringLiteral("props"));
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({240, 680, 280});

    // --- page properties ---------------------------------------------------
    props_->addWidget(new QLabel(QStringLiteral("请选择对象"), props_)); // Kind::None
    {
        auto* w = new QWidget(props_);
        auto* f = new QFormLayout(w);
        edtTitle_ = new QLineEdit(w);
        edtTitle_->setObjectName(QStringLiteral("edtTitle"));
        f->addRow(QStringLiteral("报表名称："), edtTitle_);
        cbPaper_ = new QComboBox(w);
        cbPaper_->setObjectName(QStringLiteral("cbPaper"));
        cbPaper_->addItems(PageSetup::paperNames());
        f->addRow(QStringLiteral("纸张："), cbPaper_);
        spnPaperW_ = mmSpin(w, "spnPaperWidth");
        spnPaperH_ = mmSpin(w, "spnPaperHeight");
        f->addRow(QStringLiteral("自定义宽："), spnPaperW_);
        f->addRow(QStringLiteral("自定义高："), spnPaperH_);
        cbOrientation_ = new QComboBox(w);
        cbOrientation_->setObjectName(QStringLiteral("cbOrientation"));
        cbOrientation_->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
        f->addRow(QStringLiteral("方向："), cbOrientation_);
        const char* names[4] = {"spnMarginLeft", "spnMarginTop", "spnMarginRight", "spnMarginBottom"};
        const QString labels[4] = {QStringLiteral("左边距："), QStringLiteral("上边距："), QStringLiteral("右边距："),
                                   QStringLiteral("下边距：")};
        for (int i = 0; i < 4; ++i) {
            spnMargin_[i] = mmSpin(w, names[i], 200);
            f->addRow(labels[i], spnMargin_[i]);
        }
        edtFontFamily_ = new QLineEdit(w);
        edtFontFamily_->setObjectName(QStringLiteral("edtFontFamily"));
        f->addRow(QStringLiteral("字体："), edtFontFamily_);
        spnFontSize_ = new QDoubleSpinBox(w);
        spnFontSize_->setObjectName(QStringLiteral("spnFontSize"));
        spnFontSize_->setRange(4, 72);
        f->addRow(QStringLiteral("字号："), spnFontSize_);
        chkGrid_ = new QCheckBox(QStringLiteral("表格线"), w);
        chkGrid_->setObjectName(QStringLiteral("chkGridLines"));
        f->addRow(QString(), chkGrid_);
        props_->addWidget(topAligned(w)); // Kind::Page
        for (auto* e : {edtTitle_, edtFontFamily_})
            connect(e, &QLineEdit::textEdited, this, &DesignerWindow::applyProperties);
        for (auto* c : {cbPaper_, cbOrientation_})
            connect(c, &QComboBox::currentIndexChanged, this, &DesignerWindow::applyProperties);
        for (auto* s : {spnPaperW_, spnPaperH_, spnMargin_[0], spnMargin_[1], spnMargin_[2], spnMargin_[3], spnFontSize_})
            connect(s, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::applyProperties);
        connect(chkGrid_, &QCheckBox::toggled, this, &DesignerWindow::applyProperties);
    }
    props_->addWidget(new QLabel(QStringLiteral("栏目：选中一个栏目后编辑其属性"), props_)); // Kind::Columns
    // --- column properties -------------------------------------------------
    {
        auto* w = new QWidget(props_);
        auto* f = new QFormLayout(w);
        cbColField_ = new QComboBox(w);
        cbColField_->setObjectName(QStringLiteral("cbColField"));
        cbColField_->setEditable(true);
        f->addRow(QStringLiteral("字段："), cbColField_);
        edtColTitle_ = new QLineEdit(w);
        edtColTitle_->setObjectName(QStringLiteral("edtColTitle"));
        f->addRow(QStringLiteral("标题："), edtColTitle_);
        spnColWidth_ = mmSpin(w, "spnColWidth", 500);
        f->addRow(QStringLiteral("宽度："), spnColWidth_);
        cbColAlign_ = alignCombo(w, "cbColAlign");
        f->addRow(QStringLiteral("对齐："), cbColAlign_);
        cbColFormat_ = new QComboBox(w);
        cbColFormat_->setObjectName(QStringLiteral("cbColFormat"));
        cbColFormat_->setEditable(true);
        cbColFormat_->addItems({QString(), QStringLiteral("0.00"), QStringLiteral("0"), QStringLiteral("#,##0.00"),
                                QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy年MM月")});
        f->addRow(QStringLiteral("格式："), cbColFormat_);
        chkColSum_ = new QCheckBox(QStringLiteral("合计"), w);
        chkColSum_->setObjectName(QStringLiteral("chkColSum"));
        f->addRow(QString(), chkColSum_);
        chkColBlankZero_ = new QCheckBox(QStringLiteral("零值不显示"), w);
        chkColBlankZero_->setObjectName(QStringLiteral("chkColBlankZero"));
        f->addRow(QString(), chkColBlankZero_);
        edtColMap_ = new QLineEdit(w);
        edtColMap_->setObjectName(QStringLiteral("edtColMap"));
        edtColMap_->setPlaceholderText(QStringLiteral("0=未圈存;1=已圈存"));
        f->addRow(QStringLiteral("值对照："), edtColMap_);
        edtColBlankUnless_ = new QLineEdit(w);
        edtColBlankUnless_->setObjectName(QStringLiteral("edtColBlankUnless"));
        edtColBlankUnless_->setPlaceholderText(QStringLiteral("字段名：该字段大于 0 时才显示"));
        f->addRow(QStringLiteral("显示条件："), edtColBlankUnless_);
        props_->addWidget(topAligned(w)); // Kind::Column
        connect(cbColField_, &QComboBox::currentTextChanged, this, &DesignerWindow::applyProperties);
        connect(cbColFormat_, &QComboBox::currentTextChanged, this, &DesignerWindow::applyProperties);
        connect(cbColAlign_, &QComboBox::currentIndexChanged, this, &DesignerWindow::applyProperties);
        for (auto* e : {edtColTitle_, edtColMap_, edtColBlankUnless_})
            connect(e, &QLineEdit::textEdited, this, &DesignerWindow::applyProperties);
        connect(spnColWidth_, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::applyProperties);
        for (auto* c : {chkColSum_, chkColBlankZero_})
            connect(c, &QCheckBox::toggled, this, &DesignerWindow::applyProperties);
    }
    // --- band properties ---------------------------------------------------
    {
        auto* w = new QWidget(props_);
        auto* f = new QFormLayout(w);
        spnBandHeight_ = mmSpin(w, "spnBandHeight", 500);
        f->addRow(QStringLiteral("高度："), spnBandHeight_);
        cbGroupField_ = new QComboBox(w);
        cbGroupField_->setObjectName(QStringLiteral("cbGroupField"));
        cbGroupField_->setEditable(true);
        f->addRow(QStringLiteral("分组字段："), cbGroupField_);
        edtBandLabel_ = new QLineEdit(w);
        edtBandLabel_->setObjectName(QStringLiteral("edtBandLabel"));
        f->addRow(QStringLiteral("合计标签："), edtBandLabel_);
        spnSumRow_ = mmSpin(w, "spnSumRowHeight", 100);
        f->addRow(QStringLiteral("合计行高："), spnSumRow_);
        props_->addWidget(topAligned(w)); // Kind::Band
        connect(spnBandHeight_, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::applyProperties);
        connect(spnSumRow_, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::applyProperties);
        connect(cbGroupField_, &QComboBox::currentTextChanged, this, &DesignerWindow::applyProperties);
        connect(edtBandLabel_, &QLineEdit::textEdited, this, &DesignerWindow::applyProperties);
    }
    // --- object properties -------------------------------------------------
    {
        auto* w = new QWidget(props_);
        auto* f = new QFormLayout(w);
        edtObjName_ = new QLineEdit(w);
        edtObjName_->setObjectName(QStringLiteral("edtObjName"));
        f->addRow(QStringLiteral("名称："), edtObjName_);
        edtObjText_ = new QPlainTextEdit(w);
        edtObjText_->setObjectName(QStringLiteral("edtObjText"));
        edtObjText_->setMaximumHeight(90);
        f->addRow(QStringLiteral("文本："), edtObjText_);
        const char* names[4] = {"spnObjX", "spnObjY", "spnObjW", "spnObjH"};
        const QString labels[4] = {QStringLiteral("左："), QStringLiteral("上："), QStringLiteral("宽："),
                                   QStringLiteral("高：")};
        for (int i = 0; i < 4; ++i) {
            spnObj_[i] = mmSpin(w, names[i], 1000);
            f->addRow(labels[i], spnObj_[i]);
        }
        edtObjFont_ = new QLineEdit(w);
        edtObjFont_->setObjectName(QStringLiteral("edtObjFont"));
        edtObjFont_->setPlaceholderText(QStringLiteral("（报表字体）"));
        f->addRow(QStringLiteral("字体："), edtObjFont_);
        spnObjFontSize_ = new QDoubleSpinBox(w);
        spnObjFontSize_->setObjectName(QStringLiteral("spnObjFontSize"));
        spnObjFontSize_->setRange(0, 72);
        spnObjFontSize_->setSpecialValueText(QStringLiteral("（报表字号）"));
        f->addRow(QStringLiteral("字号："), spnObjFontSize_);
        chkObjBold_ = new QCheckBox(QStringLiteral("粗体"), w);
        chkObjBold_->setObjectName(QStringLiteral("chkObjBold"));
        chkObjItalic_ = new QCheckBox(QStringLiteral("斜体"), w);
        chkObjItalic_->setObjectName(QStringLiteral("chkObjItalic"));
        chkObjFrame_ = new QCheckBox(QStringLiteral("边框"), w);
        chkObjFrame_->setObjectName(QStringLiteral("chkObjFrame"));
        chkObjWrap_ = new QCheckBox(QStringLiteral("自动换行"), w);
        chkObjWrap_->setObjectName(QStringLiteral("chkObjWrap"));
        auto* row = new QHBoxLayout;
        for (auto* c : {chkObjBold_, chkObjItalic_, chkObjFrame_, chkObjWrap_})
            row->addWidget(c);
        f->addRow(QString(), row);
        cbObjAlign_ = alignCombo(w, "cbObjAlign");
        f->addRow(QStringLiteral("对齐："), cbObjAlign_);
        props_->addWidget(topAligned(w)); // Kind::Object
        for (auto* e : {edtObjName_, edtObjFont_})
            connect(e, &QLineEdit::textEdited, this, &DesignerWindow::applyProperties);
        connect(edtObjText_, &QPlainTextEdit::textChanged, this, &DesignerWindow::applyProperties);
        for (auto* s : {spnObj_[0], spnObj_[1], spnObj_[2], spnObj_[3], spnObjFontSize_})
            connect(s, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::applyProperties);
        for (auto* c : {chkObjBold_, chkObjItalic_, chkObjFrame_, chkObjWrap_})
            connect(c, &QCheckBox::toggled, this, &DesignerWindow::applyProperties);
        connect(cbObjAlign_, &QComboBox::currentIndexChanged, this, &DesignerWindow::applyProperties);
    }

    connect(&model_, &DesignerModel::changed, this, [this] {
        updateCaption();
        canvas_->update();
    });
    rebuildTree();
    select({Kind::Page, -1, -1});
    updateCaption();
}

DesignerWindow::~DesignerWindow() = default;

bool DesignerWindow::openFile(const QString& path)
{
    try {
        model_.open(path);
    } catch (const ReportError& e) {
        reportError(e.message());
        return false;
    }
    rebuildTree();
    select({Kind::Page, -1, -1});
    return true;
}

void DesignerWindow::setDataset(const db::Dataset* dataset)
{
    dataset_ = dataset;
    QStringList names;
    if (dataset)
        for (const db::Field& f : dataset->fields())
            names << f.name;
    model_.setFieldNames(names);
    loadingProps_ = true;
    for (QComboBox* c : {cbColField_, cbGroupField_}) {
        const QString keep = c->currentText();
        c->clear();
        if (c == cbGroupField_)
            c->addItem(QString());
        c->addItems(names);
        c->setCurrentText(keep);
    }
    loadingProps_ = false;
}

void DesignerWindow::updateCaption()
{
    const QString file = model_.path().isEmpty() ? QStringLiteral("（新报表）") : QFileInfo(model_.path()).fileName();
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(file, model_.isModified() ? QStringLiteral(" *") : QString()));
}

namespace {
QString objectItemText(const TextObject& o)
{
    QString text = o.text;
    text.replace(u'\n', u' ');
    if (text.size() > 24)
        text = text.left(24) + QStringLiteral("…");
    return text.isEmpty() ? o.name : QStringLiteral("%1: %2").arg(o.name, text);
}
QString columnItemText(const Column& c)
{
    return QStringLiteral("%1 (%2)").arg(c.title, c.field);
}
} // namespace

void DesignerWindow::rebuildTree()
{
    loadingProps_ = true;
    tree_->clear();
    const Template& t = model_.reportTemplate();
    auto item = [](QTreeWidgetItem* parentItem, const QString& text, Kind kind, int band, int index) {
        auto* it = new QTreeWidgetItem(parentItem, {text});
        it->setData(0, RoleKind, int(kind));
        it->setData(0, RoleBand, band);
        it->setData(0, RoleIndex, index);
        return it;
    };
    auto* page = new QTreeWidgetItem(tree_, {QStringLiteral("页面设置")});
    page->setData(0, RoleKind, int(Kind::Page));
    page->setData(0, RoleBand, -1);
    page->setData(0, RoleIndex, -1);
    auto* cols = new QTreeWidgetItem(tree_, {QStringLiteral("栏目")});
    cols->setData(0, RoleKind, int(Kind::Columns));
    cols->setData(0, RoleBand, -1);
    cols->setData(0, RoleIndex, -1);
    for (int i = 0; i < t.columns.size(); ++i)
        item(cols, columnItemText(t.columns[i]), Kind::Column, -1, i);
    for (int b = 0; b < t.bands.size(); ++b) {
        QString caption = bandTypeCaption(t.bands[b].type);
        auto* bandItem = new QTreeWidgetItem(tree_, {caption});
        bandItem->setData(0, RoleKind, int(Kind::Band));
        bandItem->setData(0, RoleBand, b);
        bandItem->setData(0, RoleIndex, -1);
        for (int o = 0; o < t.bands[b].objects.size(); ++o)
            item(bandItem, objectItemText(t.bands[b].objects[o]), Kind::Object, b, o);
    }
    tree_->expandAll();
    loadingProps_ = false;
}

void DesignerWindow::select(Selection s)
{
    const Template& t = model_.reportTemplate();
    // Drop selections that no longer exist.
    if ((s.kind == Kind::Band || s.kind == Kind::Object) && (s.band < 0 || s.band >= t.bands.size()))
        s = {Kind::Page, -1, -1};
    if (s.kind == Kind::Object && (s.index < 0 || s.index >= t.bands[s.band].objects.size()))
        s = {Kind::Band, s.band, -1};
    if (s.kind == Kind::Column && (s.index < 0 || s.index >= t.columns.size()))
        s = {Kind::Columns, -1, -1};
    if (s.kind == Kind::Column)
        s.band = -1;
    selection_ = s;
    // Matching tree item.
    loadingProps_ = true;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (Kind(item->data(0, RoleKind).toInt()) == s.kind && item->data(0, RoleBand).toInt() == s.band &&
            item->data(0, RoleIndex).toInt() == s.index) {
            tree_->setCurrentItem(item);
            break;
        }
    }
    loadingProps_ = false;
    showProperties();
    canvas_->update();
}

void DesignerWindow::showProperties()
{
    const Template& t = model_.reportTemplate();
    loadingProps_ = true;
    props_->setCurrentIndex(int(selection_.kind));
    switch (selection_.kind) {
    case Kind::Page: {
        edtTitle_->setText(t.title);
        cbPaper_->setCurrentIndex(std::max(0, int(PageSetup::paperNames().indexOf(t.page.paper))));
        cbOrientation_->setCurrentIndex(t.page.landscape ? 1 : 0);
        spnPaperW_->setValue(t.page.customWidth);
        spnPaperH_->setValue(t.page.customHeight);
        const double m[4] = {t.page.marginLeft, t.page.marginTop, t.page.marginRight, t.page.marginBottom};
        for (int i = 0; i < 4; ++i)
            spnMargin_[i]->setValue(m[i]);
        edtFontFamily_->setText(t.font.family);
        spnFontSize_->setValue(t.font.size);
        chkGrid_->setChecked(t.gridLines);
        break;
    }
    case Kind::Column: {
        const Column& c = t.columns[selection_.index];
        cbColField_->setCurrentText(c.field);
        edtColTitle_->setText(c.title);
        spnColWidth_->setValue(c.width);
        cbColAlign_->setCurrentIndex(alignIndex(c.align));
        cbColFormat_->setCurrentText(c.format);
        chkColSum_->setChecked(c.sum);
        chkColBlankZero_->setChecked(c.blankZero);
        edtColMap_->setText(c.valueMap);
        edtColBlankUnless_->setText(c.blankUnless);
        break;
    }
    case Kind::Band: {
        const Band& b = t.bands[selection_.band];
        spnBandHeight_->setValue(b.height);
        cbGroupField_->setCurrentText(b.groupField);
        cbGroupField_->setEnabled(b.type == BandType::GroupFooter);
        edtBandLabel_->setText(b.label);
        edtBandLabel_->setEnabled(b.type == BandType::GroupFooter || b.type == BandType::Summary);
        spnSumRow_->setValue(b.sumRowHeight);
        spnSumRow_->setEnabled(b.type == BandType::Summary);
        break;
    }
    case Kind::Object: {
        const TextObject& o = t.bands[selection_.band].objects[selection_.index];
        edtObjName_->setText(o.name);
        if (edtObjText_->toPlainText() != o.text)
            edtObjText_->setPlainText(o.text);
        const double r[4] = {o.rect.x(), o.rect.y(), o.rect.width(), o.rect.height()};
        for (int i = 0; i < 4; ++i)
            spnObj_[i]->setValue(r[i]);
        edtObjFont_->setText(o.font.family);
        spnObjFontSize_->setValue(o.font.size);
        chkObjBold_->setChecked(o.font.bold);
        chkObjItalic_->setChecked(o.font.italic);
        chkObjFrame_->setChecked(o.frame);
        chkObjWrap_->setChecked(o.wordWrap);
        cbObjAlign_->setCurrentIndex(alignIndex(o.align));
        break;
    }
    default: break;
    }
    loadingProps_ = false;
}

void DesignerWindow::applyProperties()
{
    if (loadingProps_)
        return;
    const Template& t = model_.reportTemplate();
    try {
        switch (selection_.kind) {
        case Kind::Page: {
            model_.setTitle(edtTitle_->text());
            PageSetup p = t.page;
            p.paper = cbPaper_->currentText();
            p.landscape = cbOrientation_->currentIndex() == 1;
            p.customWidth = spnPaperW_->value();
            p.customHeight = spnPaperH_->value();
            p.marginLeft = spnMargin_[0]->value();
            p.marginTop = spnMargin_[1]->value();
            p.marginRight = spnMargin_[2]->value();
            p.marginBottom = spnMargin_[3]->value();
            model_.setPage(p);
            FontSpec f = t.font;
            f.family = edtFontFamily_->text().trimmed();
            f.size = spnFontSize_->value();
            model_.setFont(f);
            model_.setGridLines(chkGrid_->isChecked());
            break;
        }
        case Kind::Column: {
            Column c = t.columns[selection_.index];
            const QString field = cbColField_->currentText().trimmed();
            if (field.isEmpty())
                return; // keeps the old field while the user types
            c.field = field;
            c.title = edtColTitle_->text();
            c.width = spnColWidth_->value();
            c.align = alignOf(cbColAlign_->currentIndex());
            c.format = cbColFormat_->currentText().trimmed();
            c.sum = chkColSum_->isChecked();
            c.blankZero = chkColBlankZero_->isChecked();
            c.valueMap = edtColMap_->text();
            c.blankUnless = edtColBlankUnless_->text().trimmed();
            model_.setColumn(selection_.index, c);
            if (QTreeWidgetItem* item = tree_->currentItem())
                item->setText(0, columnItemText(c));
            break;
        }
        case Kind::Band:
            model_.setBand(selection_.band, spnBandHeight_->value(), cbGroupField_->currentText().trimmed(),
                           edtBandLabel_->text(), spnSumRow_->value());
            break;
        case Kind::Object: {
            TextObject o = t.bands[selection_.band].objects[selection_.index];
            o.name = edtObjName_->text().trimmed();
            o.text = edtObjText_->toPlainText();
            o.rect = QRectF(spnObj_[0]->value(), spnObj_[1]->value(), spnObj_[2]->value(), spnObj_[3]->value());
            o.font.family = edtObjFont_->text().trimmed();
            o.font.size = spnObjFontSize_->value();
            o.font.bold = chkObjBold_->isChecked();
            o.font.italic = chkObjItalic_->isChecked();
            o.frame = chkObjFrame_->isChecked();
            o.wordWrap = chkObjWrap_->isChecked();
            o.align = alignOf(cbObjAlign_->currentIndex());
            model_.setObject(selection_.band, selection_.index, o);
            if (QTreeWidgetItem* item = tree_->currentItem())
                item->setText(0, objectItemText(o));
            break;
        }
        default: break;
        }
    } catch (const ReportError& e) {
        reportError(e.message());
    }
    canvas_->update();
}

void DesignerWindow::reportError(const QString& message)
{
    ui::Prompter::current().error(ui::kSystemTitle, message);
}

bool DesignerWindow::save()
{
    if (model_.path().isEmpty())
        return saveAs();
    try {
        model_.save();
    } catch (const ReportError& e) {
        reportError(e.message());
        return false;
    }
    return true;
}

bool DesignerWindow::saveAs()
{
    const QString suggested = model_.path().isEmpty() ? QStringLiteral("report.frf") : model_.path();
    const QString path = ui::Prompter::current()
                             .saveFile(QStringLiteral("报表另存为"), suggested, QStringLiteral("报表文件|*.frf"))
                             .value_or(QString());
    if (path.isEmpty())
        return false;
    try {
        model_.saveAs(path);
    } catch (const ReportError& e) {
        reportError(e.message());
        return false;
    }
    return true;
}

void DesignerWindow::addText()
{
    int band = selection_.band;
    if (band < 0) {
        const auto* title = model_.reportTemplate().band(BandType::Title);
        band = title ? int(title - model_.reportTemplate().bands.data()) : model_.addBand(BandType::Title);
        rebuildTree();
    }
    const int index = model_.addObject(band, QStringLiteral("文本"));
    rebuildTree();
    select({Kind::Object, band, index});
}

void DesignerWindow::addColumn()
{
    Column c;
    const QStringList& fields = model_.fieldNames();
    c.field = QStringLiteral("field");
    for (const QString& f : fields)
        if (model_.reportTemplate().columnIndex(f) < 0) {
            c.field = f;
            break;
        }
    c.title = c.field;
    int index = -1;
    try {
        index = model_.addColumn(c);
    } catch (const ReportError& e) {
        reportError(e.message());
        return;
    }
    rebuildTree();
    select({Kind::Column, -1, index});
}

void DesignerWindow::addBand(int type)
{
    const int band = model_.addBand(BandType(type));
    rebuildTree();
    select({Kind::Band, band, -1});
}

void DesignerWindow::deleteSelected()
{
    try {
        switch (selection_.kind) {
        case Kind::Object:
            model_.removeObject(selection_.band, selection_.index);
            rebuildTree();
            select({Kind::Band, selection_.band, -1});
            break;
        case Kind::Column:
            model_.removeColumn(selection_.index);
            rebuildTree();
            select({Kind::Column, -1, std::max(0, selection_.index - 1)});
            break;
        case Kind::Band:
            model_.removeBand(selection_.band);
            rebuildTree();
            select({Kind::Page, -1, -1});
            break;
        default: break;
        }
    } catch (const ReportError& e) {
        reportError(e.message());
    }
}

void DesignerWindow::moveColumnLeft()
{
    if (selection_.kind != Kind::Column || selection_.index <= 0)
        return;
    model_.moveColumn(selection_.index, selection_.index - 1);
    rebuildTree();
    select({Kind::Column, -1, selection_.index - 1});
}

void DesignerWindow::moveColumnRight()
{
    if (selection_.kind != Kind::Column || selection_.index + 1 >= model_.reportTemplate().columns.size())
        return;
    model_.moveColumn(selection_.index, selection_.index + 1);
    rebuildTree();
    select({Kind::Column, -1, selection_.index + 1});
}

void DesignerWindow::preview()
{
    Report report;
    report.setTemplate(model_.reportTemplate());
    if (dataset_)
        report.setDataset(*dataset_);
    PreviewWindow window(report, this);
    ui::ModalRunner::current().run(window);
}

void DesignerWindow::done(int result)
{
    if (model_.isModified()) {
        const ui::Answer answer = ui::Prompter::current().question(ui::kSystemTitle, QStringLiteral("报表已修改，是否保存？"),
                                                                   ui::QuestionButtons::YesNoCancel);
        if (answer == ui::Answer::Cancel)
            return;
        if (answer == ui::Answer::Yes && !save())
            return;
    }
    QDialog::done(result);
}

int showDesigner(const QString& path, const db::Dataset* dataset, QWidget* parent)
{
    DesignerWindow window(parent);
    window.setDataset(dataset);
    if (!window.openFile(path))
        return QDialog::Rejected;
    return ui::ModalRunner::current().run(window);
}

} // namespace canteen::report
