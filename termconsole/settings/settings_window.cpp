#include "termconsole/settings/settings_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "domain/site/canteen_settings.h"
#include "platform/db/error.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "termconsole/orgs/console_window.h"
#include "termconsole/settings/card_class_page.h"
#include "termconsole/settings/location_page.h"
#include "termconsole/settings/meal_order_page.h"
#include "termconsole/settings/meal_page.h"
#include "termconsole/settings/meal_panel.h"
#include "termconsole/settings/other_page.h"
#include "termconsole/settings/page_parts.h"
#include "termconsole/settings/set_meal_page.h"

namespace canteen::termconsole {

Tfrm_Cy_SetParam::Tfrm_Cy_SetParam(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_Cy_SetParam"));
    setWindowTitle(QStringLiteral("设置餐饮参数"));
    resize(820, 540);

    // Both meal pages post the same rows: a post runs the period steps with
    // the meal-order page's cross-day choice and shows the locations again.
    MealPanelLinks links;
    links.crossDay = [this] { return mealOrderPage->chkCrossDay->isChecked(); };
    links.afterPeriodsPosted = [this] { locationPage->refresh(); };

    basePage = new BasePage;
    cardClassPage = new CardClassPage;
    locationPage = new LocationPage;
    mealPage = new MealPage(links);
    mealOrderPage = new MealOrderPage(links);
    setMealPage = new SetMealPage;
    otherPage = new OtherPage;
    PSet = Named(new QTabWidget(this), QStringLiteral("PSet"));
    PSet->addTab(basePage, QStringLiteral("基础参数"));
    PSet->addTab(cardClassPage, QStringLiteral("设置卡类"));
    PSet->addTab(locationPage, QStringLiteral("设备位置"));
    PSet->addTab(mealPage, QStringLiteral("就餐时段"));
    PSet->addTab(mealOrderPage, QStringLiteral("报餐时段"));
    PSet->addTab(setMealPage, QStringLiteral("套餐设置"));
    PSet->addTab(otherPage, QStringLiteral("其它设置"));

    btnOK = SettingsButton(this, QStringLiteral("btnOK"), QStringLiteral("确定"));
    btnExit = SettingsButton(this, QStringLiteral("btnExit"), QStringLiteral("退出"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PSet, 1);
    main->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { reject(); });
    connect(PSet, &QTabWidget::currentChanged, this, &Tfrm_Cy_SetParam::pageChanged);

    auto* console = new QShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F12), this);
    connect(console, &QShortcut::activated, this, &Tfrm_Cy_SetParam::openConsole);
    auto* cardTestKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F10), this);
    connect(cardTestKey, &QShortcut::activated, basePage, &BasePage::toggleCardTest);
}

void Tfrm_Cy_SetParam::attachConnection(db::Connection* connection)
{
    ADOCon = connection;
    basePage->setConnection(connection);
    cardClassPage->setConnection(connection);
    locationPage->setConnection(connection);
    mealPage->panel->setConnection(connection);
    mealOrderPage->setConnection(connection);
    setMealPage->setConnection(connection);
    otherPage->setConnection(connection);
}

void Tfrm_Cy_SetParam::load()
{
    if (loaded_ || !ADOCon)
        return;
    loaded_ = true;
    try {
        domain::EnsureSettingsSchema(*ADOCon);
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    basePage->load();
    locationPage->load();
    cardClassPage->load();
    try {
        setMealPage->open();
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    otherPage->load();
    pageChanged(PSet->currentIndex());
    if (basePage->unusablePassword)
        ui::Prompter::current().warning(ui::kSystemTitle, kUnusablePasswordSettingsText);
}

void Tfrm_Cy_SetParam::showEvent(QShowEvent* event)
{
    load();
    QDialog::showEvent(event);
}

void Tfrm_Cy_SetParam::pageChanged(int index)
{
    btnOK->setVisible(index == kBasePage || index == kCardClassPage);
    if (index == kMealPage || index == kMealOrderPage) {
        RecordPanel* p = index == kMealPage ? mealPage->panel : mealOrderPage;
        if (!p->editing()) {
            if (p->isOpened())
                p->refresh();
            else
                p->open();
        }
    }
}

void Tfrm_Cy_SetParam::openConsole()
{
    OpenMaintenanceConsole(this, *ADOCon);
}

bool Tfrm_Cy_SetParam::saveOnClose()
{
    if (!ADOCon || !loaded_)
        return true;
    // Pending edits are posted; a refused one keeps the window open with the input.
    const std::pair<RecordPanel*, QWidget*> panels[] = {
        {locationPage, locationPage}, {mealPage->panel, mealPage}, {mealOrderPage, mealOrderPage}, {setMealPage, setMealPage}};
    for (auto [panel, page] : panels)
        if (!panel->postPending()) {
            PSet->setCurrentWidget(page);
            return false;
        }
    if (!cardClassPage->postFields())
        return false;
    otherPage->save();
    return true;
}

void Tfrm_Cy_SetParam::done(int result)
{
    if (!saveOnClose())
        return;
    QDialog::done(result);
}

void OpenCanteenSettings(QWidget* parent, db::Connection& connection, int page)
{
    Tfrm_Cy_SetParam window(parent);
    window.attachConnection(&connection);
    window.load();
    window.PSet->setCurrentIndex(page);
    ui::ModalRunner::current().run(window);
}

} // namespace canteen::termconsole
