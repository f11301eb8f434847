#pragma once

#include <QWidget>

#include <functional>

namespace Optarium::Account {

class AuthField;

// The sign-in screen's e-mail and password pair: "Email" over the e-mail field
// ("signIn.email"), "Password" over the password field ("signIn.password"), in the account
// screens' field look. Return in the e-mail field moves on to the password field; Return in
// the password field submits; Tab goes from the e-mail field to the password field.
//
// The desktop has no password AutoFill that reads a field's content type, so the fields
// carry only input-method hints (e-mail characters, no prediction; a hidden, sensitive
// password).
class CredentialFields final : public QWidget
{
    Q_OBJECT

public:
    explicit CredentialFields(QWidget *parent = nullptr);

    QString email() const;
    QString password() const;
    // From the screen: a field showing the same text is left alone, caret and all.
    void setEmail(const QString &email);
    void setPassword(const QString &password);
    void setOnSubmit(std::function<void()> submit) { m_onSubmit = std::move(submit); }

    AuthField *emailField() const { return m_email; }
    AuthField *passwordField() const { return m_password; }

Q_SIGNALS:
    // The text a field shows, after every change however it came: typed, pasted, set by the
    // screen or through the accessibility interface (a dictation tool, a screen reader).
    void emailEdited(const QString &email);
    void passwordEdited(const QString &password);

private:
    void syncBindings();

    AuthField *m_email;
    AuthField *m_password;
    std::function<void()> m_onSubmit;
};

} // namespace Optarium::Account
