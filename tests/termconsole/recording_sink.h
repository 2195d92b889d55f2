#pragma once

#include <QFileInfo>
#include <QStringList>
#include <ostream>

#include "domain/gathering.h"

// Readable QString values in test messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace canteen::consoletest {

// A sink that keeps what a run showed.
struct RecordingSink : domain::GatherSink {
    QStringList lines;
    QString caption;
    QString label;
    QStringList calls;
    void beginRun(const QString& c, const QString& text) override
    {
        calls << "begin";
        caption = c;
        label = text;
        lines.clear();
    }
    void addLine(const QString& line) override { lines << line; }
    void setOperationText(const QString& text) override { label = text; }
    void setLink(const QString& a, int p, const QString& path) override
    {
        calls << QStringLiteral("link:%1:%2:%3").arg(a).arg(p).arg(QFileInfo(path).fileName());
    }
    void endRun() override { calls << "end"; }
};

} // namespace canteen::consoletest
