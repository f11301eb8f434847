/*
 * Builds one fixed-width window and switches it between the states of an update check. The show
 * methods follow the same order: they set the visibility of the download button, then pass their
 * texts to setTexts(), which fits the window to what is now visible. The only state kept outside
 * the widgets is the download page, stored by showAvailable() and read when the button is clicked.
 */
#include "Optarium/Platform/UpdateWindow.h"

#include "Optarium/Kit/AccessibleRole.h"
#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Kit/LinkOpener.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Platform {

namespace {
const QString kProduct = u"Optarium"_s;
constexpr int kIconSize = 64;
} // namespace

UpdateWindow::UpdateWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_icon(new QLabel(this)), m_headline(new QLabel(this)),
      m_detail(new QLabel(this)), m_download(new QPushButton(u"Open Download Page"_s, this)),
      m_close(new QPushButton(u"Close"_s, this))
{
    setObjectName(u"update.window"_s);
    setWindowTitle(u"Software Update"_s);
    // The application's decision to quit when its last window closes leaves this window out of
    // account.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_icon->setFixedSize(kIconSize, kIconSize);
    m_icon->setPixmap(QApplication::windowIcon().pixmap(kIconSize, kIconSize));
    m_icon->setAccessibleName(QString());

    for (QLabel *label : {m_headline, m_detail}) {
        // The version comes from the feed, and automatic format detection could render markup in
        // it; plain text shows it literally.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_headline->setObjectName(u"update.headline"_s);
    m_headline->setFont(Kit::font(15, QFont::Bold));
    m_detail->setObjectName(u"update.detail"_s);
    m_detail->setFont(Kit::font(13));

    m_download->setObjectName(u"update.download"_s);
    m_download->setAccessibleName(m_download->text());
    m_download->setDefault(true);
    m_close->setObjectName(u"update.close"_s);
    m_close->setAccessibleName(m_close->text());
    // The handler reads m_downloadPage at the time of the click, so one connection serves each
    // version shown later.
    connect(m_download, &QPushButton::clicked, this, [this] {
        Kit::openLink(m_downloadPage);
        close();
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(m_headline);
    texts->addWidget(m_detail);
    // Takes up spare height, so short texts stay level with the top of the icon.
    texts->addStretch();

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    buttons->addWidget(m_download);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(16);
    column->addLayout(top);
    column->addLayout(buttons);

    // With the width fixed, wrapped text can change only the height, which setTexts() adjusts.
    setFixedWidth(420);
    // Gives the labels their first texts and hides the button, so the window is in a complete
    // state before any caller picks one.
    showChecking();
}

void UpdateWindow::setTexts(const QString &headline, const QString &detail)
{
    m_headline->setText(headline);
    m_detail->setText(detail);
    // An empty detail label is hidden so that it takes no row or spacing in the layout.
    m_detail->setVisible(!detail.isEmpty());
    Kit::setSpokenName(this, headline);
    // Comes after the texts and visibility are set, because the size is computed from them.
    adjustSize();
}

void UpdateWindow::showNoFeed()
{
    // The same window serves repeated checks, so a button left visible by an earlier result has to
    // be hidden; the other states without a page do the same.
    m_download->hide();
    setTexts(u"Updates are not available"_s, u"This build has no update feed."_s);
}

void UpdateWindow::showChecking()
{
    m_download->hide();
    setTexts(u"Checking for updates…"_s, QString());
}

void UpdateWindow::showAvailable(const QString &version, const QUrl &downloadPage)
{
    m_downloadPage = downloadPage;
    // The button appears only for a page that passes the link check, so it is not offered for an
    // address that fails it.
    m_download->setVisible(Kit::isOpenableLink(downloadPage));
    setTexts(Kit::AppUpdater::availableMessage(kProduct, version),
             u"Open the download page to get the new version."_s);
}

void UpdateWindow::showUpToDate(const QString &currentVersion)
{
    m_download->hide();
    setTexts(u"%1 is up to date"_s.arg(kProduct),
             u"Version %1 is the newest version available."_s.arg(currentVersion));
}

void UpdateWindow::showFailed()
{
    // One message covers both a failed request and a body that could not be used, since the feed
    // reports them alike.
    m_download->hide();
    setTexts(u"Could not check for updates"_s,
             u"The update feed could not be read. Try again later."_s);
}

QString UpdateWindow::headline() const
{
    // Read back from the label, so there is no second copy to keep in step.
    return m_headline->text();
}

QString UpdateWindow::detail() const
{
    return m_detail->text();
}

} // namespace Optarium::Platform
