#pragma once

#include <QTextStream>
#include <cstdio>

#include "platform/core/site_log.h"

namespace canteen::job {

// Result lines on standard output, reasons on standard error; their lines
// also in the site's log once it is open.
inline QTextStream& out()
{
    static SiteLogTee device(stdout, lcJob, false);
    static QTextStream s(&device);
    return s;
}

inline QTextStream& err()
{
    static SiteLogTee device(stderr, lcJob, true);
    static QTextStream s(&device);
    return s;
}

} // namespace canteen::job
