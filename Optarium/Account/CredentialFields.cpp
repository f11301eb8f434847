/*
 * Builds the captioned e-mail and password fields and reports their text to the owner through
 * signals. Return in either field first sends both texts again through syncBindings, then moves
 * the focus on or calls the submit callback. The setters write only a text that differs, so an
 * owner that answers a signal by setting the same text back starts no loop.
 */
#include "Optarium/Account/CredentialFields.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AuthField.h"
#include "Optarium/Kit/Typography.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Optarium::Account {

namespace {

QLabel *caption(const QString &text, QWidget *field, QWidget *parent)
{
    QLabel *label = makeLabel(text, Kit::font(13, QFont::Medium), Kit::Color::Fg2, parent);
    // The buddy link tells accessibility tools which field this caption belongs to.
    label->setBuddy(field);
    return label;
}

} // namespace

CredentialFields::CredentialFields(QWidget *parent) : QWidget(parent)
{
    m_email = new AuthField(this);
    m_email->setObjectName(QStringLiteral("signIn.email"));
    m_email->setAccessibleName(tr("Email"));
    m_email->setPlaceholderText(QStringLiteral("name@example.com"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                 Qt::ImhNoPredictiveText);

    m_password = new AuthField(this);
    m_password->setObjectName(QStringLiteral("signIn.password"));
    m_password->setAccessibleName(tr("Password"));
    m_password->setPlaceholderText(tr("Password"));
    m_password->setEchoMode(QLineEdit::Password);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(caption(tr("Email"), m_email, this));
    layout->addWidget(m_email);
    // The layout's own spacing of 6 still applies between the e-mail field and the next caption,
    // so 10 more make a gap of 16.
    layout->addSpacing(16 - 6);
    layout->addWidget(caption(tr("Password"), m_password, this));
    layout->addWidget(m_password);
    setTabOrder(m_email, m_password);

    connect(m_email, &QLineEdit::textChanged, this, &CredentialFields::emailEdited);
    connect(m_password, &QLineEdit::textChanged, this, &CredentialFields::passwordEdited);
    connect(m_email, &QLineEdit::returnPressed, this, [this] {
        syncBindings();
        // With this reason QLineEdit selects the text already there, as it does for the Tab key,
        // so typing replaces it.
        m_password->setFocus(Qt::TabFocusReason);
    });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        // Must come before the callback: an owner that submits its own copy of the texts then has
        // both up to date.
        syncBindings();
        if (m_onSubmit)
            m_onSubmit();
    });
}

void CredentialFields::syncBindings()
{
    Q_EMIT emailEdited(m_email->text());
    Q_EMIT passwordEdited(m_password->text());
}

QString CredentialFields::email() const
{
    return m_email->text();
}

QString CredentialFields::password() const
{
    return m_password->text();
}

void CredentialFields::setEmail(const QString &email)
{
    if (m_email->text() != email)
        m_email->setText(email);
}

void CredentialFields::setPassword(const QString &password)
{
    if (m_password->text() != password)
        m_password->setText(password);
}

} // namespace Optarium::Account
