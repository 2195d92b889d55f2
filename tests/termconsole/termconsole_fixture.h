#pragma once

// A site with a new database, one organisation and one location, and the
// scripted seams the TermConsole windows talk through.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

#include "common/dialogs.h"
#include "domain/site/config.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "test_app.h"
#include "test_site.h"

namespace canteen::termconsole::test {

class TermConsoleTest : public ::testing::Test {
protected:
    QApplication& application = testsupport::app();
    testsupport::TestSite site;
    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter prompterGuard{prompter};
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner runnerGuard{runner};

    TermConsoleTest()
    {
        domain::Module().operatorValues.OperatorName = QStringLiteral("张三");
        exec("insert into cyJG(JGBh, JGName) values('G001', '一食堂')");
        exec("insert into cyQiYu(QYNO, QyName, JGNO) values('P001', '一楼', 'G001')");
    }

    db::Connection& con() { return site.db(); }
    void exec(const char* sql) { site.db().execute(QString::fromUtf8(sql)); }
    void exec(const QString& sql) { site.db().execute(sql); }
    // The first value of the first row of a query, as text ("" for no row).
    QString scalar(const QString& sql)
    {
        auto ds = site.db().query(sql);
        return ds->isEmpty() ? QString() : ds->valueAt(0, 0).toString().trimmed();
    }
    int count(const QString& sql) { return scalar(sql).toInt(); }

    // The administrator-code prompt, answered with `code`.
    void answerAdminCode(const QString& code)
    {
        runner.then([code](QWidget& w) {
            auto* d = qobject_cast<common::TForm_Ask*>(&w);
            if (!d)
                throw std::runtime_error("expected the administrator-code prompt, got " + w.objectName().toStdString());
            d->Edit1->setText(code);
            d->btnOK->click();
        });
    }
    QString lastText() const { return prompter.last() ? prompter.last()->text : QString(); }
    // Whether a line edit looks editable: its empty right end is painted in
    // the colour of an editable field.
    static bool looksEditable(QLineEdit* edit)
    {
        const QImage image = edit->grab().toImage();
        return image.pixelColor(image.width() - 6, image.height() / 2) == QApplication::palette().color(QPalette::Base);
    }
};

} // namespace canteen::termconsole::test
