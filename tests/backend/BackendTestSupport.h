#pragma once

#include "backend/http/BackendError.h"
#include "backend/session/InMemorySecureStore.h"
#include "backend/session/SecureStore.h"
#include "backend/session/SessionRecord.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "tests/support/WaitFor.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <memory>
#include <optional>
#include <ostream>

namespace LensBackend {
inline void PrintTo(const BackendError &e, std::ostream *os)
{
    *os << e.description().toStdString();
}
} // namespace LensBackend

namespace BackendTest {

// Runs the task to its end; the BackendError it threw, if any.
template <typename T>
std::optional<LensBackend::BackendError> errorOf(QCoro::Task<T> task)
{
    try {
        TestAsync::waitFor(std::move(task));
    } catch (const LensBackend::BackendError &e) {
        return e;
    }
    return std::nullopt;
}

// A front-token header value: base64url JSON without padding; `ate` in milliseconds
// since 1970, a fraction allowed.
inline QByteArray frontToken(const QString &uid, double ate)
{
    const QJsonObject payload{{QStringLiteral("uid"), uid}, {QStringLiteral("ate"), ate}};
    return QJsonDocument(payload)
        .toJson(QJsonDocument::Compact)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

inline QByteArray frontToken(const QString &uid, const QDateTime &expiry)
{
    return frontToken(uid, double(expiry.toMSecsSinceEpoch()));
}

// Records every message of the categories whose name starts with `prefix`.
class LogCapture
{
public:
    explicit LogCapture(const char *prefix = "app.optarium.Optarium.")
    {
        s_prefix = prefix;
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    // "<category> <level> <text>" per line; level is I(nfo), W(arning) or C(ritical).
    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (!context.category || !QByteArray(context.category).startsWith(s_prefix))
            return;
        const char level = type == QtInfoMsg       ? 'I'
                           : type == QtCriticalMsg ? 'C'
                           : type == QtWarningMsg  ? 'W'
                                                   : 'D';
        s_lines.append(QString::fromLatin1(context.category) + u' ' + QChar::fromLatin1(level) +
                       u' ' + text);
    }

    QtMessageHandler m_previous;
    static inline QByteArray s_prefix;
    static inline QStringList s_lines;
};

// An in-memory store that counts reads and can be told to fail, or to answer reads only
// after a turn of the event loop, as the keychain does.
class FakeSecureStore final : public LensBackend::SecureStore
{
public:
    int reads = 0;
    bool failWrites = false;
    bool failRemoves = false;
    bool slowReads = false;
    QList<QByteArray> writes;

    QCoro::Task<std::optional<QByteArray>> read(QString account) override
    {
        ++reads;
        if (slowReads)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return co_await m_items.read(account);
    }
    QCoro::Task<> write(QByteArray data, QString account) override
    {
        if (failWrites)
            throw LensBackend::SecureStoreError::status(-25299);
        writes.append(data);
        co_await m_items.write(data, account);
    }
    QCoro::Task<> remove(QString account) override
    {
        if (failRemoves)
            throw LensBackend::SecureStoreError::status(-25244);
        co_await m_items.remove(account);
    }

private:
    LensBackend::InMemorySecureStore m_items;
};

} // namespace BackendTest
