#pragma once

#include <QApplication>

namespace canteen::testsupport {

// The application object of a test program, made on first use (offscreen
// unless QT_QPA_PLATFORM says otherwise).
inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "canteen-test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

} // namespace canteen::testsupport
