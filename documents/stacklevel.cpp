#include "stacklevel.h"

QString StackLevel::EnvRtn() const
{
    if (Env.isEmpty() && Rtn.isEmpty())
        return QString();
    // Made in one piece: a server's routine name may be of megabytes.
    QString key;
    key.reserve(Env.size() + Rtn.size() + 3);
    key += Env;
    key += QLatin1Char('^');
    key += Rtn;
    key += QStringLiteral("^1");
    return key;
}
