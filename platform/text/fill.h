#pragma once

#include <QString>
#include <type_traits>

namespace canteen::text {

namespace detail {
inline QString fillArg(const QString& s)
{
    return s;
}
inline QString fillArg(const char* s)
{
    return QString::fromUtf8(s);
}
inline QString fillArg(QLatin1String s)
{
    return QString(s);
}
inline QString fillArg(QChar c)
{
    return QString(c);
}
template <typename N, typename = std::enable_if_t<std::is_arithmetic_v<N>>>
QString fillArg(N n)
{
    return QString::number(n);
}
} // namespace detail

// `pattern` with %1, %2, … replaced by the arguments in one pass. Unlike a
// chain of QString::arg calls, a marker that an earlier argument brings in
// (SQL text holding '%1', a name with '%2') is left as it is.
template <typename... Args>
QString fill(const QString& pattern, const Args&... args)
{
    return pattern.arg(detail::fillArg(args)...);
}

} // namespace canteen::text
