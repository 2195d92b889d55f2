#pragma once

#include <QTextStream>
#include <cstdio>

namespace canteen::job {

// Result lines on standard output, reasons on standard error.
inline QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

inline QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

} // namespace canteen::job
