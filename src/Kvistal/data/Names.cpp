#include "Names.h"

namespace kv {

QString MakeGenitive(const QString &name)
{
    if (QString::compare(name, QStringLiteral("  "), Qt::CaseSensitive) <= 0)
        return QString();
    if (name.endsWith(QLatin1Char('s')))
        return name;
    return name + QLatin1Char('s');
}

} // namespace kv
