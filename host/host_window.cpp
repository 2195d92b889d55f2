/*
 * Shows the logged-in operator and a button for each entry of modules(). A click carries the
 * module's code to open, which looks the module up again and runs it with the application,
 * connection and work number held by the window. The application and connection are references and
 * must outlive it.
 */
#include "host/host_window.h"
#include "platform/core/site_log.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/localise.h"
#include "host/module_loader.h"
#include "platform/ui/prompter.h"

namespace canteen::host {

HostWindow::HostWindow(QApplication& app, canteen::db::Connection& con, Operator op, QWidget* parent)
    : QWidget(parent), app_(app), con_(con), op_(std::move(op))
{
    setObjectName(QStringLiteral("frmHost"));
    setWindowTitle(QStringLiteral("一卡通 - 食堂"));
    auto* layout = new QVBoxLayout(this);
    // Read from op_, because the parameter op was moved from in the initialiser list. The text is
    // translated before arg fills it, so the lookup sees the pattern with its placeholders.
    auto* operatorLabel = new QLabel(common::Tm(QStringLiteral("操作员: [%1]%2")).arg(op_.workNumber, op_.name), this);
    operatorLabel->setObjectName(QStringLiteral("lblOperator"));
    layout->addWidget(operatorLabel);
    for (const auto& m : modules()) {
        auto* b = new QPushButton(QStringLiteral("%1 (%2)").arg(moduleCaption(m), m.code), this);
        b->setObjectName(QStringLiteral("btnModule") + m.code);
        b->setMinimumHeight(40);
        // The lambda runs long after the loop has ended, so it captures its own copy of the code
        // and not the loop reference.
        const QString code = m.code;
        connect(b, &QPushButton::clicked, this, [this, code] { open(code); });
        layout->addWidget(b);
    }
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("btnExit"));
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(quit);
    resize(360, 260);
    common::LocaliseWindow(*this);
}

void HostWindow::open(const QString& code)
{
    // Exceptions must not travel from a slot through Qt's event loop. Catching them here logs and
    // shows the error and leaves the window open for another choice. The code must be one
    // findModule knows, since its result is dereferenced unchecked; the buttons pass codes taken
    // from modules().
    try {
        runModule(*findModule(code), app_, con_, op_.workNumber);
    } catch (const std::exception& e) {
        qCWarning(canteen::lcHost).noquote() << QStringLiteral("module %1 failed: %2").arg(code, QString::fromUtf8(e.what()));
        canteen::ui::Prompter::current().error(common::ErrorTitle(), QString::fromUtf8(e.what()));
    }
}

} // namespace canteen::host
