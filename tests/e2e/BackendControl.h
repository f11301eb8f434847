#pragma once

#include "tests/e2e/TestBackendProcess.h"

#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

namespace TestBackend {

// One operation `op` of the backend's control route with its `fields`; a refusal fails the
// test.
inline QJsonObject control(TestBackendProcess &backend, const QString &op, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("op"), op);
    const QJsonObject answer = backend.control(fields);
    EXPECT_FALSE(answer.contains(QStringLiteral("error")))
        << answer.value(QStringLiteral("error")).toString().toStdString();
    return answer;
}

} // namespace TestBackend
