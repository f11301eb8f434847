#pragma once

#include "Optarium/Platform/Announcer.h"

#include <QStringList>

namespace OptariumTest {

// Keeps every message instead of speaking it.
class RecordingAnnouncer final : public Optarium::Platform::Announcer
{
public:
    void announce(const QString &message, QWidget *) override { messages.append(message); }

    QStringList messages;
};

} // namespace OptariumTest
