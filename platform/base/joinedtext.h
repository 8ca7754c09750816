#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>

// The parts as one text, made in one allocation. A server's texts (routine names, labels,
// error texts) may be of megabytes, and each step of a chain of additions copies the
// whole of what came before it again.
inline QString joinedText(std::initializer_list<QStringView> parts)
{
    qsizetype length = 0;
    for (const QStringView part : parts)
        length += part.size();
    QString text;
    text.reserve(length);
    for (const QStringView part : parts)
        text.append(part);
    return text;
}
