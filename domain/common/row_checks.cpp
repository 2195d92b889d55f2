#include "domain/common/row_checks.h"

namespace canteen::domain {

int TextBytes(const QString& text)
{
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() < 0x80 ? 1 : 2;
    return n;
}

std::optional<Refusal> TooLong(const RowTexts& row, const QString& field, const QString& label, int bytes)
{
    if (TextBytes(row.value(field)) <= bytes)
        return std::nullopt;
    return Refusal{label + QStringLiteral("不能超过%1个字符（%2个汉字）！").arg(bytes).arg(bytes / 2), Severity::Information,
                   field};
}

} // namespace canteen::domain
