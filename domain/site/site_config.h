#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace canteen::domain {

// One key of a site's Config.ini: where it is, the value a new site gets,
// and the comment written above it.
struct SiteConfigKey {
    QString section;
    QString key;
    QString value;
    QString comment;       // one line, empty for none
    bool required = false; // a site without it is refused
};

// Every key of Config.ini that the host, the plug-ins and the jobs read, in
// the order a new site's file holds them, with the defaults a missing key
// stands for (for a required key: the value a new embedded site takes).
QList<SiteConfigKey> SiteConfigKeys();

// The Config.ini of a new site: every key above with its comment, in GBK
// with CRLF line ends, as the office's Windows installations write it. The
// Chinese comments keep the file GBK for every later write (a file of
// plain ASCII would take the code page of new files).
QByteArray NewSiteConfigBytes();

// What keeps a site's Config.ini from being used, one text a problem, each
// naming the file, the section and the key ("Config.ini: [Config] DB_type
// missing"); empty when the site can be used. Where the plug-ins have a
// message of their own for a problem ("Config.ini File Read Error!") the
// text starts with it. `siteFolder` ends with a separator or not.
QStringList SiteConfigProblems(const QString& siteFolder);

} // namespace canteen::domain
