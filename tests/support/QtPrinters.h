/*
 * Gives Qt values a readable form in test failure messages. Markers keep types with equal text
 * apart: "1" is a QString, b"1" a QByteArray.
 */
#pragma once

// gtest finds PrintTo by argument-dependent lookup; Qt's types live in the
// global namespace, so these overloads do too.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << "b\"" << b.toStdString() << '"'; }
inline void PrintTo(const QUrl &u, std::ostream *os) { *os << "QUrl(" << u.toString().toStdString() << ')'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QDateTime &d, std::ostream *os)
{
    *os << d.toString(Qt::ISODateWithMs).toStdString();
}
// A QJsonDocument holds an array or object at its root, so the value is wrapped in an array: 5
// prints as [5].
inline void PrintTo(const QJsonValue &v, std::ostream *os)
{
    *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}
