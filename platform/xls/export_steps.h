#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "platform/xls/export.h"
#include "platform/xls/xls_writer.h"

namespace canteen::xls {

// The steps every report window takes to export a grid to an Excel file:
// propose a name, ask for the file, complete the extension, confirm
// replacing an existing file, write.

// Excel 97-2003 first (the default), then the .xlsx workbook.
inline const QString kExcelFilter = QStringLiteral("Excel 文件|*.xls|Excel 2007 文件|*.xlsx");
inline const QString kReplaceQuestion = QStringLiteral("文件名重复，是否替换！");
inline const QString kPromptTitle = QStringLiteral("系统提示"); // title of the question

// The dialogs the steps need; the window passes its own.
class CANTEEN_XLS_API ExportDialogs {
public:
    virtual ~ExportDialogs();
    // The save dialog, opened on the proposed name with the filter
    // kExcelFilter; nullopt (or an empty name) when cancelled. It must not
    // ask about replacing an existing file itself: the steps ask.
    virtual std::optional<QString> askSaveFileName(const QString& proposed, const QString& filter) = 0;
    // A Yes/No question (question icon, title kPromptTitle); true for Yes.
    virtual bool askYesNo(const QString& text) = 0;
};

// ExportDialogs over the windows' prompter (any type with
// saveFile(caption, proposedName, filter) and yes(title, text)).
template <class PrompterT>
class PrompterExportDialogs final : public ExportDialogs {
public:
    explicit PrompterExportDialogs(PrompterT& prompter, QString caption = {}) : prompter_(prompter), caption_(std::move(caption))
    {}
    std::optional<QString> askSaveFileName(const QString& proposed, const QString& filter) override
    {
        return prompter_.saveFile(caption_, proposed, filter);
    }
    bool askYesNo(const QString& text) override { return prompter_.yes(kPromptTitle, text); }

private:
    PrompterT& prompter_;
    QString caption_;
};

// `base` followed by today's date ("yyyy-MM-dd") of canteen::Clock.
CANTEEN_XLS_API QString proposedFileName(const QString& base);

// The chosen name with ".xls" appended unless it already ends in ".xls" or
// ".xlsx" (any case): "a" → "a.xls", "a.XLS" and "a.xlsx" unchanged,
// "a.txt" → "a.txt.xls". The file is written in the kind its name ends in.
CANTEEN_XLS_API QString completeXlsName(const QString& chosen);

enum class ExportOutcome {
    Written,   // the file was written
    Cancelled, // the save dialog was cancelled
    Declined,  // the file existed and the operator chose not to replace it
};

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Cancelled;
    QString path; // the completed file name, once one was chosen
};

// Runs the steps with `write` as the last one. Failures of `write` (an
// XlsError, a database error) reach the caller, which reports them.
CANTEEN_XLS_API ExportResult runExport(ExportDialogs& dialogs, const QString& baseName,
                                       const std::function<void(const QString& path)>& write);

// The steps writing `table` (all its rows) as the workbook of the chosen
// name's kind (.xls or .xlsx).
CANTEEN_XLS_API ExportResult exportTable(ExportDialogs& dialogs, const QString& baseName, const Table& table,
                                         const WriteOptions& options = {});

} // namespace canteen::xls
