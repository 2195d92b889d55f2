#include "termconsole/console/address_tool.h"

#include <QFileInfo>
#include <QProcess>

#include "domain/site/config.h"
#include "platform/text/filenames.h"

namespace canteen::termconsole {

QString AddressToolPath(bool serial)
{
    const QString name = serial ? QStringLiteral("SerialTool") : QStringLiteral("NetAddrTool");
    const QString withSuffix = text::pathNoCase(domain::HostFolder(), QStringLiteral("CY/") + name + QStringLiteral(".exe"));
#ifndef Q_OS_WIN
    if (!QFileInfo::exists(withSuffix)) {
        const QString bare = text::pathNoCase(domain::HostFolder(), QStringLiteral("CY/") + name);
        if (QFileInfo(bare).isFile())
            return bare;
    }
#endif
    return withSuffix;
}

bool StartAddressTool(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath());
}

} // namespace canteen::termconsole
