#pragma once

#include <QFileInfo>
#include <QStringList>

#include "domain/terminals/gathering.h"

namespace canteen::storetest {

// A sink that keeps what a run showed: its lines, caption and label, and
// the calls in order ("begin:CAPTION:LABEL", "link:ADDRESS:PORT:LIBRARY", "end").
struct RecordingSink : domain::GatherSink {
    QStringList lines;
    QString caption;
    QString label;
    QStringList calls;
    void beginRun(const QString& c, const QString& text) override
    {
        calls << QStringLiteral("begin:%1:%2").arg(c, text);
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
    void endRun() override { calls << QStringLiteral("end"); }
};

} // namespace canteen::storetest
