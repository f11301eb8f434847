#pragma once

#include "backend/account/AccountRecords.h"

#include <QPointer>
#include <QWidget>

namespace LensBackend {
class SessionCoordinator;
}

namespace Optarium::Account {

class LinkButton;

// The terms and privacy link buttons, 16 apart, titled exactly as the backend sends them;
// each opens its document's page on the backend. A document whose slug names no page
// shows no link.
class LegalLinks final : public QWidget
{
    Q_OBJECT

public:
    // `prefix` + ".termsLink" / ".privacyLink" are the buttons' object names.
    LegalLinks(LensBackend::SessionCoordinator *coordinator, const QString &prefix,
               QWidget *parent = nullptr);

    void setLegal(const LensBackend::RegistrationLegal &legal);

private:
    void place(LinkButton *&button, const LensBackend::LegalDocument &document,
               const QString &name);

    QPointer<LensBackend::SessionCoordinator> m_coordinator;
    QString m_prefix;
    LinkButton *m_terms = nullptr;
    LinkButton *m_privacy = nullptr;
};

} // namespace Optarium::Account
