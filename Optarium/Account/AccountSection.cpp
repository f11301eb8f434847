#include "Optarium/Account/AccountSection.h"

#include "Optarium/Account/AccountStyle.h"
#include "Optarium/Account/AccountText.h"
#include "Optarium/Account/DeleteAccountSheet.h"
#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Painting.h"
#include "Optarium/Kit/QVButton.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Platform/Announcer.h"
#include "backend/coordinator/SessionCoordinator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Account {

using LensBackend::SessionCoordinator;

namespace {

QCoro::Task<> signOut(QPointer<SessionCoordinator> coordinator, QPointer<QWidget> window)
{
    try {
        if (coordinator)
            co_await coordinator->signOut();
    } catch (...) {
        // Signing out always ends signed out.
    }
    // The form the user signed out from loses its account part; a reader hears why. The
    // window may be gone meanwhile: then the one the user is in.
    Platform::AccessibleAnnouncer::shared()->announce(
        AccountSection::tr("Signed out"), window && window->isVisible() ? window.data() : nullptr);
}

} // namespace

QString AccountSection::signedInAs(const LensBackend::AccountSummary &account)
{
    if (account.email && !account.email->isEmpty())
        return *account.email;
    if (account.displayName && !account.displayName->isEmpty())
        return *account.displayName;
    return QStringLiteral("—");
}

AccountSection::AccountSection(SessionCoordinator *coordinator, QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("settings.account"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Captioned like the settings form's other sections.
    auto *header = new QLabel(tr("Account"), this);
    header->setTextFormat(Qt::PlainText);
    header->setFont(Kit::font(13, QFont::DemiBold));
    header->setForegroundRole(QPalette::PlaceholderText);
    header->setContentsMargins(10, 0, 0, 0);
    column->addWidget(header);

    m_card = new QWidget(this);
    auto *rows = new QVBoxLayout(m_card);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(10);
    // One text to a reader, "Signed in as <address>": read apart, a reader that reads a
    // window's longer labels as it opens drops the one-word address.
    m_signedInRow = new QWidget(m_card);
    m_signedInRow->setObjectName(QStringLiteral("settings.account.signedInAs"));
    Kit::setAccessibleLeaf(m_signedInRow, QAccessible::StaticText);
    auto *emailRow = new QHBoxLayout(m_signedInRow);
    emailRow->setContentsMargins(0, 0, 0, 0);
    // Level with the address's first line when it wraps.
    emailRow->addWidget(makeLabel(tr("Signed in as"), Kit::font(13), Kit::Color::Fg, m_signedInRow),
                        0, Qt::AlignTop);
    // The whole address, wrapped at its break points when it is longer than the row, so the
    // user sees which account this is. Not selectable: a copy would carry the break points.
    m_email = makeLabel(QString(), Kit::font(13), Kit::Color::Fg2, m_signedInRow);
    m_email->setObjectName(QStringLiteral("settings.account.email"));
    m_email->setWordWrap(true);
    // Right-aligned: a value narrower than its room sits at the row's end.
    m_email->setAlignment(Qt::AlignRight | Qt::AlignTop);
    emailRow->addWidget(m_email, 1);
    rows->addWidget(m_signedInRow);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *signOutButton = new Kit::QVButton(tr("Sign out"), m_card);
    signOutButton->setObjectName(QStringLiteral("settings.account.signOut"));
    signOutButton->setAccessibleName(tr("Sign out"));
    connect(signOutButton, &QPushButton::clicked, this, &AccountSection::confirmSignOut);
    buttons->addWidget(signOutButton);
    auto *deleteButton = new Kit::QVButton(tr("Delete account…"), m_card);
    deleteButton->setObjectName(QStringLiteral("settings.account.delete"));
    deleteButton->setAccessibleName(tr("Delete account…"));
    tint(deleteButton, QPalette::ButtonText, &systemRed);
    connect(deleteButton, &QPushButton::clicked, this, &AccountSection::openDeleteSheet);
    buttons->addWidget(deleteButton);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    column->addWidget(m_card);

    if (coordinator)
        connect(coordinator, &SessionCoordinator::authStateChanged, this, &AccountSection::refresh);
    refresh();
}

void AccountSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Kit::paintRoundedBox(painter, QRectF(m_card->geometry()), 8, Kit::color(Kit::Color::Card),
                         Kit::color(Kit::Color::Border));
}

void AccountSection::refresh()
{
    const std::optional<LensBackend::AccountSummary> account =
        m_coordinator ? m_coordinator->account() : std::nullopt;
    if (!account) {
        // Leaving the signed-in state closes what was open; both start over next time.
        if (m_confirmation)
            m_confirmation->deleteLater();
        if (m_sheet) {
            m_sheet->hide();
            m_sheet->deleteLater();
        }
        // A control of the section with the window's focus would leave it on nothing shown
        // (Qt finds no other while the sign-out question covers the window): it goes to the
        // form's first control first, which a reader then reads.
        if (const QWidget *focus = window()->focusWidget(); focus && isAncestorOf(focus)) {
            const QList<QWidget *> stops = Kit::tabStops(window());
            const auto first = std::find_if(stops.cbegin(), stops.cend(),
                                            [this](QWidget *w) { return !isAncestorOf(w); });
            if (first != stops.cend())
                (*first)->setFocus(Qt::OtherFocusReason);
        }
        hide();
        return;
    }
    const QString shown = signedInAs(*account);
    const bool isEmail = account->email && !account->email->isEmpty();
    m_email->setText(isEmail ? breakableAddress(shown) : shown);
    Kit::setSpokenName(m_email, shown);
    Kit::setSpokenName(m_signedInRow, tr("Signed in as %1").arg(shown));
    show();
}

void AccountSection::confirmSignOut()
{
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("settings.account.signOutConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(tr("Sign out of Optarium?"));
    box->setText(tr("Sign out of Optarium?"));
    QPushButton *confirm = box->addButton(tr("Sign out"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("settings.account.signOutConfirmation.signOut"));
    confirm->setAccessibleName(tr("Sign out"));
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setAccessibleName(cancel->text().remove(QLatin1Char('&')));
    box->setDefaultButton(cancel);
    // Answered, the question gives the window back its activation, and with it the focus a
    // reader reads: without a window manager to do it, no window of the application would be
    // active, nothing focused, and a reader would hear nothing after the key.
    connect(box, &QDialog::finished, this, [this] {
        if (window()->isVisible() && !QApplication::activeWindow())
            window()->activateWindow();
    });
    connect(confirm, &QPushButton::clicked, this,
            [target = m_coordinator, window = QPointer<QWidget>(window())] {
                signOut(target, window);
            });
    m_confirmation = box;
    box->open();
}

void AccountSection::openDeleteSheet()
{
    if (m_sheet)
        return;
    auto *sheet = new DeleteAccountSheet(m_coordinator, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

} // namespace Optarium::Account
