#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>

#include "platform/ui/modal_runner.h"

// What the renderers (programs that draw windows to PNG files for looking
// at, not tests) share.

namespace canteen::testsupport {

// Draws without a display unless a platform was chosen; before QApplication.
inline void renderOffscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The output folder named by argument `index`, made and ending in '/';
// empty (with `usage` written) when it is missing.
inline QString shotFolder(int argc, char** argv, int index, const char* usage)
{
    if (argc <= index) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return QString();
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[index])).absolutePath() + QLatin1Char('/');
    QDir().mkpath(out);
    return out;
}

// `w` after pending paints, with its title bar when `withCaption`; the path
// is printed, or what failed.
inline void saveShot(QWidget& w, const QString& path, bool withCaption = true)
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    if (withCaption ? ui::grabWindowToPng(w, path) : ui::grabToPng(w, path))
        std::printf("%s\n", qPrintable(path));
    else
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace canteen::testsupport
