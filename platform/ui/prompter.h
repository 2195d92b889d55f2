#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <variant>

#include "platform/ui/export.h"

class QWidget;

namespace canteen::ui {

// The title most of the system's message boxes carry.
inline const QString kSystemTitle = QStringLiteral("系统提示");

enum class MessageKind { Information, Warning, Error, Question, SaveFile, OpenFile };

enum class Answer { Ok, Cancel, Yes, No };

enum class QuestionButtons { YesNo, YesNoCancel, OkCancel };

// Every message box and file dialog a window shows goes through the
// Prompter in force, so tests can answer them from a script and check what
// was said.
class CANTEEN_UI_API Prompter {
public:
    virtual ~Prompter();

    // A message box with an OK button and the icon of its kind
    // (Information, Warning or Error).
    virtual void message(MessageKind kind, const QString& title, const QString& text) = 0;
    // A question; the result is one of the offered buttons.
    virtual Answer question(const QString& title, const QString& text, QuestionButtons buttons = QuestionButtons::YesNo,
                            Answer defaultButton = Answer::Yes, MessageKind icon = MessageKind::Question) = 0;
    // File dialogs. `filter` takes the "Excel 文件|*.xls" form (pairs of
    // description and patterns separated by "|", patterns by ";").
    // nullopt when the user cancelled.
    virtual std::optional<QString> saveFile(const QString& caption, const QString& proposedName, const QString& filter) = 0;
    virtual std::optional<QString> openFile(const QString& caption, const QString& directory, const QString& filter) = 0;

    void information(const QString& title, const QString& text) { message(MessageKind::Information, title, text); }
    void warning(const QString& title, const QString& text) { message(MessageKind::Warning, title, text); }
    void error(const QString& title, const QString& text) { message(MessageKind::Error, title, text); }
    bool yes(const QString& title, const QString& text, Answer defaultButton = Answer::Yes)
    {
        return question(title, text, QuestionButtons::YesNo, defaultButton) == Answer::Yes;
    }

    // The Prompter in force: the Qt message boxes unless another was installed.
    static Prompter& current();
    // Installs a Prompter (nullptr restores the Qt one). The caller keeps it alive.
    static void install(Prompter* prompter);
    // Parent window of the Qt boxes (the active window when unset).
    static void setParentWindow(QWidget* parent);
    static QWidget* parentWindow();
};

// "Excel 文件|*.xls" → "Excel 文件 (*.xls)"; several pairs are joined by ";;".
CANTEEN_UI_API QString qtFileFilter(const QString& pipeFilter);
// The first pattern's extension of a "|" filter's pair `pair` (0: the first
// kind), without the dot ("xls"); empty for "*.*" and for no such pair.
CANTEEN_UI_API QString defaultSuffix(const QString& pipeFilter, int pair = 0);
// Display names of the kinds and answers ("information", "yes", …) for logs and test output.
CANTEEN_UI_API QString kindName(MessageKind kind);
CANTEEN_UI_API QString answerName(Answer answer);

// Qt message boxes and file dialogs.
class CANTEEN_UI_API QtPrompter : public Prompter {
public:
    void message(MessageKind kind, const QString& title, const QString& text) override;
    Answer question(const QString& title, const QString& text, QuestionButtons buttons = QuestionButtons::YesNo,
                    Answer defaultButton = Answer::Yes, MessageKind icon = MessageKind::Question) override;
    std::optional<QString> saveFile(const QString& caption, const QString& proposedName, const QString& filter) override;
    std::optional<QString> openFile(const QString& caption, const QString& directory, const QString& filter) override;
};

// Answers every box with its default button, cancels file dialogs, and
// prints one line per box to stderr: "message: <title>: <text>". Used when
// windows are rendered without a user.
class CANTEEN_UI_API HeadlessPrompter : public Prompter {
public:
    void message(MessageKind kind, const QString& title, const QString& text) override;
    Answer question(const QString& title, const QString& text, QuestionButtons buttons = QuestionButtons::YesNo,
                    Answer defaultButton = Answer::Yes, MessageKind icon = MessageKind::Question) override;
    std::optional<QString> saveFile(const QString& caption, const QString& proposedName, const QString& filter) override;
    std::optional<QString> openFile(const QString& caption, const QString& directory, const QString& filter) override;
};

// For tests: answers from a queue and records every message.
class CANTEEN_UI_API ScriptedPrompter : public Prompter {
public:
    struct Record {
        MessageKind kind;
        QString title;
        QString text;   // message text, or the proposed name / directory of a file dialog
        QString answer; // "yes", "no", …, the chosen file, "cancel"; empty for plain messages
    };
    // One scripted reply: an answer to a question, or the outcome of a file
    // dialog (a path, or nullopt for Cancel).
    using FileReply = std::optional<QString>;
    using Reply = std::variant<Answer, FileReply>;

    ScriptedPrompter() = default;

    // Queues replies, used in order by questions and file dialogs.
    ScriptedPrompter& answer(Answer a);
    ScriptedPrompter& chooseFile(const QString& path);
    ScriptedPrompter& cancelFile();

    void message(MessageKind kind, const QString& title, const QString& text) override;
    Answer question(const QString& title, const QString& text, QuestionButtons buttons = QuestionButtons::YesNo,
                    Answer defaultButton = Answer::Yes, MessageKind icon = MessageKind::Question) override;
    std::optional<QString> saveFile(const QString& caption, const QString& proposedName, const QString& filter) override;
    std::optional<QString> openFile(const QString& caption, const QString& directory, const QString& filter) override;

    const QList<Record>& records() const { return records_; }
    // Texts of the recorded messages, all kinds.
    QStringList texts() const;
    // Records of one kind.
    QList<Record> recordsOf(MessageKind kind) const;
    const Record* last() const { return records_.isEmpty() ? nullptr : &records_.last(); }
    void clear() { records_.clear(); }
    // Replies still queued.
    int pending() const { return static_cast<int>(replies_.size()); }
    // Questions or dialogs that found no fitting reply (answered with the
    // default button / Cancel), and replies of the wrong kind. Tests expect it empty.
    const QStringList& problems() const { return problems_; }
    // Filters and proposed names that the file dialogs were given, in order.
    const QStringList& fileFilters() const { return filters_; }

private:
    std::optional<Reply> take();
    std::optional<QString> fileDialog(MessageKind kind, const QString& caption, const QString& text, const QString& filter);

    std::deque<Reply> replies_;
    QList<Record> records_;
    QStringList problems_;
    QStringList filters_;
};

// Installs a Prompter for the lifetime of the guard.
class CANTEEN_UI_API ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter& prompter);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* previous_;
};

} // namespace canteen::ui
