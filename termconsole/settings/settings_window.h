#pragma once

#include <QDialog>

#include "platform/db/connection.h"
#include "termconsole/settings/base_page.h"

class QPushButton;
class QTabWidget;

namespace canteen::termconsole {

class CardClassPage;
class LocationPage;
class MealOrderPage;
class MealPage;
class OtherPage;
class SetMealPage;

// Pages of the settings window, in order.
enum SettingsPage { kBasePage = 0, kCardClassPage, kLocationPage, kMealPage, kMealOrderPage, kSetMealPage, kOtherPage };

// "设置餐饮参数": the canteen's settings on seven pages, each a class of its
// own; the window opens them, shows the console and card test on their
// keys, and posts every page's pending edits when it closes.
class Tfrm_Cy_SetParam : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Cy_SetParam(QWidget* parent = nullptr);

    void attachConnection(db::Connection* connection);
    // The opening steps (run on the first show when not called before).
    void load();
    void openConsole();
    // "确定" and closing: posts the pending edits and saves the keys; false
    // (the window stays open) when a pending edit is refused.
    bool saveOnClose();

    db::Connection* ADOCon = nullptr;
    QTabWidget* PSet = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnExit = nullptr;

    BasePage* basePage = nullptr;
    CardClassPage* cardClassPage = nullptr;
    LocationPage* locationPage = nullptr;
    MealPage* mealPage = nullptr;
    MealOrderPage* mealOrderPage = nullptr;
    SetMealPage* setMealPage = nullptr;
    OtherPage* otherPage = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void pageChanged(int index);

    bool loaded_ = false;
};

// Shows the settings window modally on the connection at a page.
void OpenCanteenSettings(QWidget* parent, db::Connection& connection, int page = kBasePage);

} // namespace canteen::termconsole
