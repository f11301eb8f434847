/*
 * Shows a row of links to the legal documents and opens their pages in answer to clicks.
 * setLegal() may be called again: each call replaces both buttons through place().
 */
#include "Optarium/Account/LegalLinks.h"

#include "Optarium/Account/LinkButton.h"
#include "Optarium/Kit/LinkOpener.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QHBoxLayout>

namespace Optarium::Account {

LegalLinks::LegalLinks(LensBackend::SessionCoordinator *coordinator, const QString &prefix,
                       QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator), m_prefix(prefix)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addStretch(1);
}

void LegalLinks::setLegal(const LensBackend::RegistrationLegal &legal)
{
    place(m_terms, legal.terms, m_prefix + QStringLiteral(".termsLink"));
    place(m_privacy, legal.privacy, m_prefix + QStringLiteral(".privacyLink"));
}

void LegalLinks::place(LinkButton *&button, const LensBackend::LegalDocument &document,
                       const QString &name)
{
    delete button;
    button = nullptr;
    // Without a coordinator the URL stays invalid, so the old button is gone and no new one is
    // made.
    const QUrl page = m_coordinator ? m_coordinator->routes().legal(document.slug) : QUrl();
    if (!page.isValid())
        return;
    button = new LinkButton(document.title, this);
    button->setObjectName(name);
    button->setAccessibleName(document.title);
    connect(button, &QAbstractButton::clicked, this, [page] { Kit::openLink(page); });
    auto *row = static_cast<QHBoxLayout *>(layout());
    // The stretch stays last and keeps the links at the leading edge: with only the stretch
    // present the count is 1 and the button goes to index 0, the next one to index 1.
    row->insertWidget(row->count() - 1, button);
}

} // namespace Optarium::Account
