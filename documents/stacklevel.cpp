/*
 * Joins Env, Rtn and a trailing ^1 into one reference; empty text when Env and Rtn are both empty.
 */
#include "stacklevel.h"

#include "joinedtext.h"

QString StackLevel::EnvRtn() const
{
    if (Env.isEmpty() && Rtn.isEmpty())
        return QString();
    return joinedText({Env, u"^", Rtn, u"^1"});
}
