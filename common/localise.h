#pragma once

#include <QPair>
#include <QString>
#include <QVector>

#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"

class QWidget;

namespace canteen::domain {
class MessageTable;
}

namespace canteen::common {

// `LocaliseForm`: the window's texts from its section of the language file
// (section = the window's object name, keys "<control>.Caption",
// "<control>.Hint", "<list>.Caption<i>", "<combo>.items",
// "<grid>.<field>"), and its numbered messages (MSG1, MSG2, …) into
// `messages`. A missing key leaves the text as designed. Menu actions and
// edits (their hint) are named like buttons.
void LocaliseForm(QWidget& window, domain::MessageTable& messages, const QString& languageName);

// The keys LocaliseForm looks up for `window` and the texts they replace,
// as the window shows them now (the window's section of a language file).
QVector<QPair<QString, QString>> FormTexts(QWidget& window);

// A text of the language of this module: key `key` of section `section`,
// or `chinese` (the system's own text) when the file does not give it.
// Sections are read once per language.
QString Tx(const char* section, const char* key, const char* chinese);

// The titles of message boxes: "错误" (the failures the framework reports)
// and "系统提示", in the module's language.
QString ErrorTitle();
QString SystemTitle();

// LocaliseForm in this module's language, the window's messages unused.
void LocaliseWindow(QWidget& window);

// Every window the runner in force shows is localised first (its
// caption, controls and grid titles); the runner in force stays in force
// for what it does.
class LocalisingRunner : public ui::ModalRunner {
public:
    LocalisingRunner() : inner_(ui::ModalRunner::current()) {}
    int run(QWidget& window) override;
    // The runner that shows the windows.
    ui::ModalRunner& inner() const { return inner_; }

private:
    ui::ModalRunner& inner_;
};

// Message boxes and file dialogs in the module's language: a title, a
// message, a caption or a file filter that is a key of the language file's
// section "Messages" (the system's text itself) shows that key's text; the
// Prompter in force shows them and answers.
class LocalisingPrompter : public ui::Prompter {
public:
    LocalisingPrompter() : inner_(ui::Prompter::current()) {}
    void message(ui::MessageKind kind, const QString& title, const QString& text) override;
    ui::Answer question(const QString& title, const QString& text, ui::QuestionButtons buttons, ui::Answer defaultButton,
                        ui::MessageKind icon) override;
    std::optional<QString> saveFile(const QString& caption, const QString& proposedName, const QString& filter) override;
    std::optional<QString> openFile(const QString& caption, const QString& directory, const QString& filter) override;

private:
    ui::Prompter& inner_;
};

// A fixed text of the system (a message, a title) in the module's language:
// its entry in the section "Messages", else the text itself.
QString Tm(const QString& text);

// A text of the system written into result rows ("合计", "未消餐") in the
// module's language: its entry in the section "Rows", else the text itself.
QString TRow(const QString& text);

// Installs a LocalisingRunner and a LocalisingPrompter for its lifetime.
class ScopedLocalising {
public:
    ScopedLocalising()
    {
        ui::ModalRunner::install(&runner_);
        ui::Prompter::install(&prompter_);
    }
    ~ScopedLocalising();
    // Shows a window without localising it (one localised by its opener).
    ui::ModalRunner& unlocalised() const { return runner_.inner(); }
    ScopedLocalising(const ScopedLocalising&) = delete;
    ScopedLocalising& operator=(const ScopedLocalising&) = delete;

private:
    ui::ModalRunner* previous_ = &ui::ModalRunner::current();
    ui::Prompter* previousPrompter_ = &ui::Prompter::current();
    LocalisingRunner runner_;
    LocalisingPrompter prompter_;
};

// Qt's own texts (standard buttons, file and print dialogs) in the language
// of the language name, through Qt's translations (qtbase_zh_CN for
// Chinese, qtbase_en for English). Replaces what an earlier call installed.
void InstallQtTranslations(const QString& languageName);

} // namespace canteen::common
