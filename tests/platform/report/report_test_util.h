#pragma once

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

// The default templates of the source tree (read only).
inline QString siteFile(const char* relative)
{
    return QStringLiteral(CANTEEN_SOURCE_DIR "/site/") + QString::fromUtf8(relative);
}

// Text of a PDF file as pdftotext reads it.
inline QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text without any white space: pdftotext drops or adds blanks between
// Chinese characters and digits.
inline QString squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return text;
}

// Share of pixels that are not white.
inline double inkShare(const QImage& image)
{
    if (image.isNull())
        return 0;
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    qint64 ink = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < 200)
                ++ink;
    }
    return double(ink) / (double(img.width()) * img.height());
}
