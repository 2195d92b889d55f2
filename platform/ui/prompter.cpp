#include "platform/ui/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <cstdio>

namespace canteen::ui {

namespace {
QtPrompter g_qt;
Prompter* g_current = nullptr;
QPointer<QWidget> g_parent;

QWidget* dialogParent()
{
    if (g_parent)
        return g_parent;
    return QApplication::activeWindow();
}

QMessageBox::StandardButton toButton(Answer a)
{
    switch (a) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

QList<Answer> offered(QuestionButtons buttons)
{
    switch (buttons) {
    case QuestionButtons::YesNo: return {Answer::Yes, Answer::No};
    case QuestionButtons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case QuestionButtons::OkCancel: return {Answer::Ok, Answer::Cancel};
    }
    return {Answer::Ok};
}

// The default button when it is one of the offered ones, else the first offered.
Answer effectiveDefault(QuestionButtons buttons, Answer defaultButton)
{
    const auto list = offered(buttons);
    return list.contains(defaultButton) ? defaultButton : list.first();
}

// The answer of a box closed without a button: Cancel or No when offered.
Answer escapeAnswer(QuestionButtons buttons)
{
    const auto list = offered(buttons);
    if (list.contains(Answer::Cancel))
        return Answer::Cancel;
    return Answer::No;
}

// The captions the system's users know.
QString buttonText(Answer a)
{
    switch (a) {
    case Answer::Ok: return QStringLiteral("确定");
    case Answer::Cancel: return QStringLiteral("取消");
    case Answer::Yes: return QStringLiteral("是(&Y)");
    case Answer::No: return QStringLiteral("否(&N)");
    }
    return QString();
}

QMessageBox::Icon toIcon(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Question: return QMessageBox::Question;
    default: return QMessageBox::Information;
    }
}

void printLine(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}
} // namespace

Prompter::~Prompter() = default;

Prompter& Prompter::current()
{
    return g_current ? *g_current : g_qt;
}

void Prompter::install(Prompter* prompter)
{
    g_current = prompter;
}

void Prompter::setParentWindow(QWidget* parent)
{
    g_parent = parent;
}

QWidget* Prompter::parentWindow()
{
    return g_parent;
}

QString qtFileFilter(const QString& pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (auto& p : patterns)
            p = p.trimmed();
        out << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' ')));
    }
    if (out.isEmpty() && !pipeFilter.trimmed().isEmpty())
        out << pipeFilter.trimmed();
    return out.join(QStringLiteral(";;"));
}

QString defaultSuffix(const QString& pipeFilter, int pair)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    if (pair < 0 || parts.size() < 2 * pair + 2)
        return QString();
    const QString first = parts[2 * pair + 1].split(QLatin1Char(';')).value(0).trimmed();
    const int dot = first.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    const QString ext = first.mid(dot + 1);
    return ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')) ? QString() : ext;
}

QString kindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QStringLiteral("information");
    case MessageKind::Warning: return QStringLiteral("warning");
    case MessageKind::Error: return QStringLiteral("error");
    case MessageKind::Question: return QStringLiteral("question");
    case MessageKind::SaveFile: return QStringLiteral("save-file");
    case MessageKind::OpenFile: return QStringLiteral("open-file");
    }
    return QString();
}

QString answerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return QStringLiteral("ok");
    case Answer::Cancel: return QStringLiteral("cancel");
    case Answer::Yes: return QStringLiteral("yes");
    case Answer::No: return QStringLiteral("no");
    }
    return QString();
}

// ---- Qt -------------------------------------------------------------------

void QtPrompter::message(MessageKind kind, const QString& title, const QString& text)
{
    QMessageBox box(toIcon(kind), title, text, QMessageBox::Ok, dialogParent());
    box.button(QMessageBox::Ok)->setText(buttonText(Answer::Ok));
    box.exec();
}

Answer QtPrompter::question(const QString& title, const QString& text, QuestionButtons buttons, Answer defaultButton,
                            MessageKind icon)
{
    QMessageBox box(toIcon(icon), title, text, QMessageBox::NoButton, dialogParent());
    const auto list = offered(buttons);
    for (Answer a : list)
        box.addButton(toButton(a))->setText(buttonText(a));
    box.setDefaultButton(toButton(effectiveDefault(buttons, defaultButton)));
    box.setEscapeButton(toButton(escapeAnswer(buttons)));
    const int result = box.exec();
    for (Answer a : list)
        if (result == toButton(a))
            return a;
    return escapeAnswer(buttons);
}

std::optional<QString> QtPrompter::saveFile(const QString& caption, const QString& proposedName, const QString& filter)
{
    const QString qtFilter = qtFileFilter(filter);
    QFileDialog dialog(dialogParent(), caption, QString(), qtFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets that of the kind chosen.
    dialog.setDefaultSuffix(defaultSuffix(filter));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, qtFilter, filter](const QString& chosen) {
        dialog.setDefaultSuffix(defaultSuffix(filter, int(qtFilter.split(QStringLiteral(";;")).indexOf(chosen))));
    });
    // The caller asks about replacing an existing file itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!proposedName.isEmpty()) {
        const QFileInfo info(proposedName);
        if (info.isAbsolute())
            dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtPrompter::openFile(const QString& caption, const QString& directory, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(dialogParent(), caption, directory, qtFileFilter(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// ---- headless -------------------------------------------------------------

void HeadlessPrompter::message(MessageKind, const QString& title, const QString& text)
{
    printLine(QStringLiteral("message: %1: %2").arg(title, oneLine(text)));
}

Answer HeadlessPrompter::question(const QString& title, const QString& text, QuestionButtons buttons, Answer defaultButton,
                                  MessageKind)
{
    printLine(QStringLiteral("message: %1: %2").arg(title, oneLine(text)));
    return effectiveDefault(buttons, defaultButton);
}

std::optional<QString> HeadlessPrompter::saveFile(const QString& caption, const QString& proposedName, const QString&)
{
    printLine(QStringLiteral("message: %1: %2").arg(caption, oneLine(proposedName)));
    return std::nullopt;
}

std::optional<QString> HeadlessPrompter::openFile(const QString& caption, const QString& directory, const QString&)
{
    printLine(QStringLiteral("message: %1: %2").arg(caption, oneLine(directory)));
    return std::nullopt;
}

// ---- scripted -------------------------------------------------------------

ScriptedPrompter& ScriptedPrompter::answer(Answer a)
{
    replies_.emplace_back(a);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::chooseFile(const QString& path)
{
    replies_.emplace_back(FileReply(path));
    return *this;
}

ScriptedPrompter& ScriptedPrompter::cancelFile()
{
    replies_.emplace_back(FileReply(std::nullopt));
    return *this;
}

// GCC 12 takes the text inside the moved reply for uninitialised, a false
// alarm of -Wmaybe-uninitialized on moving a std::variant.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::optional<ScriptedPrompter::Reply> ScriptedPrompter::take()
{
    if (replies_.empty())
        return std::nullopt;
    Reply r = std::move(replies_.front());
    replies_.pop_front();
    return r;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void ScriptedPrompter::message(MessageKind kind, const QString& title, const QString& text)
{
    records_.append({kind, title, text, QString()});
}

Answer ScriptedPrompter::question(const QString& title, const QString& text, QuestionButtons buttons, Answer defaultButton,
                                  MessageKind)
{
    Answer result = effectiveDefault(buttons, defaultButton);
    const auto reply = take();
    if (!reply) {
        problems_ << QStringLiteral("unscripted question: %1: %2").arg(title, text);
    } else if (!std::holds_alternative<Answer>(*reply)) {
        problems_ << QStringLiteral("a file was scripted, a question came: %1: %2").arg(title, text);
    } else if (!offered(buttons).contains(std::get<Answer>(*reply))) {
        problems_
            << QStringLiteral("scripted answer %1 is not offered: %2: %3").arg(answerName(std::get<Answer>(*reply)), title, text);
    } else {
        result = std::get<Answer>(*reply);
    }
    records_.append({MessageKind::Question, title, text, answerName(result)});
    return result;
}

std::optional<QString> ScriptedPrompter::fileDialog(MessageKind kind, const QString& caption, const QString& text,
                                                    const QString& filter)
{
    filters_ << filter;
    std::optional<QString> result;
    const auto reply = take();
    if (!reply)
        problems_ << QStringLiteral("unscripted %1 dialog: %2").arg(kindName(kind), caption);
    else if (!std::holds_alternative<FileReply>(*reply))
        problems_ << QStringLiteral("an answer was scripted, a %1 dialog came: %2").arg(kindName(kind), caption);
    else
        result = std::get<FileReply>(*reply);
    records_.append({kind, caption, text, result ? *result : QStringLiteral("cancel")});
    return result;
}

std::optional<QString> ScriptedPrompter::saveFile(const QString& caption, const QString& proposedName, const QString& filter)
{
    return fileDialog(MessageKind::SaveFile, caption, proposedName, filter);
}

std::optional<QString> ScriptedPrompter::openFile(const QString& caption, const QString& directory, const QString& filter)
{
    return fileDialog(MessageKind::OpenFile, caption, directory, filter);
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const auto& r : records_)
        out << r.text;
    return out;
}

QList<ScriptedPrompter::Record> ScriptedPrompter::recordsOf(MessageKind kind) const
{
    QList<Record> out;
    for (const auto& r : records_)
        if (r.kind == kind)
            out << r;
    return out;
}

ScopedPrompter::ScopedPrompter(Prompter& prompter) : previous_(g_current)
{
    g_current = &prompter;
}

ScopedPrompter::~ScopedPrompter()
{
    g_current = previous_;
}

} // namespace canteen::ui
