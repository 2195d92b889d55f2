#pragma once

#include <QDate>
#include <QString>

class QWidget;

namespace canteen::db {
class Dataset;
}

namespace canteen::common {

// "打印" of the report windows: the template at `path` loaded, `dataset`
// linked, the texts every template carries filled — "Memo_GSName" the
// company name, "Memo_Maker" "制表：" + the operator's name and, when `from`
// is valid, "Memo_RQ" "日期范围(" + from + " ～ " + to + ")" — and the
// preview shown over `owner`. A template the report engine cannot read is
// shown with its message ("系统提示", error icon).
void PreviewReport(QWidget* owner, const QString& path, db::Dataset& dataset, const QDate& from = QDate(),
                   const QDate& to = QDate());

} // namespace canteen::common
