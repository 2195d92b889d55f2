#include "platform/ui/find_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"

namespace canteen::ui {

GridFindDialog::GridFindDialog(DataGrid& grid) : QDialog(&grid), grid_(grid)
{
    setObjectName(QStringLiteral("GridFindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    setModal(false);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("edtFindText"));
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("cbFindColumn"));
    match_ = new QComboBox(this);
    match_->setObjectName(QStringLiteral("cbFindMatch"));
    match_->addItems({QStringLiteral("任意部分"), QStringLiteral("整个字段"), QStringLiteral("字段开头")});
    case_ = new QCheckBox(QStringLiteral("区分大小写"), this);
    case_->setObjectName(QStringLiteral("chkFindCase"));
    next_ = new QPushButton(QStringLiteral("查找下一个"), this);
    next_->setObjectName(QStringLiteral("btnFindNext"));
    next_->setDefault(true);
    prior_ = new QPushButton(QStringLiteral("查找上一个"), this);
    prior_->setObjectName(QStringLiteral("btnFindPrior"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnFindClose"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("查找内容："), text_);
    form->addRow(QStringLiteral("查找范围："), column_);
    form->addRow(QStringLiteral("匹配方式："), match_);
    form->addRow(QString(), case_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(next_);
    buttons->addWidget(prior_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(next_, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(prior_, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    reloadColumns();
}

void GridFindDialog::reloadColumns()
{
    const QString keep = column_->currentData().toString();
    column_->clear();
    column_->addItem(QStringLiteral("所有栏目"), QString());
    for (const auto& c : grid_.columnLayout())
        if (c.visible)
            column_->addItem(c.title, c.field);
    // The current column is the natural choice when the dialog opens.
    const QString want = keep.isEmpty() ? QString() : keep;
    const int at = column_->findData(want);
    column_->setCurrentIndex(at >= 0 ? at : 0);
}

FindOptions GridFindDialog::options(bool forward) const
{
    FindOptions o;
    o.text = text_->text();
    o.field = column_->currentData().toString();
    o.match = static_cast<FindMatch>(std::max(0, match_->currentIndex()));
    o.caseSensitive = case_->isChecked();
    o.forward = forward;
    return o;
}

bool GridFindDialog::findNext(bool forward)
{
    const FindOptions o = options(forward);
    if (o.text.isEmpty())
        return false;
    if (grid_.findNext(o))
        return true;
    Prompter::current().information(windowTitle(), QStringLiteral("未找到“%1”。").arg(o.text));
    return false;
}

} // namespace canteen::ui
