#include "Optarium/Shell/MainContent.h"

#include "Optarium/Kit/AppUpdater.h"
#include "Optarium/Kit/Lockup.h"
#include "Optarium/Kit/Palette.h"
#include "Optarium/Kit/Typography.h"
#include "Optarium/Kit/ViewSettings.h"
#include "Optarium/Store/CatalogStore.h"
#include "backend/SessionCoordinator.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Shell {

namespace {

// A centred column on the window background: the lockup over one line of text.
class StatusColumn final : public QWidget
{
public:
    StatusColumn(const QString &text, const QString &identifier, QWidget *parent)
        : QWidget(parent), m_label(new QLabel(text, this))
    {
        setAutoFillBackground(true);
        m_label->setObjectName(identifier);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setAlignment(Qt::AlignHCenter);
        m_label->setWordWrap(true);
        m_label->setMaximumWidth(420 - 48);
        m_label->setAccessibleName(text);

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        column->addStretch();
        column->addWidget(new Kit::Lockup(this), 0, Qt::AlignHCenter);
        column->addWidget(m_label, 0, Qt::AlignHCenter);
        column->addStretch();
        restyle();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange)
            restyle();
        QWidget::changeEvent(event);
    }

private:
    void restyle()
    {
        QPalette window = palette();
        window.setColor(QPalette::Window, Kit::color(Kit::Color::Bg));
        setPalette(window);
        m_label->setFont(Kit::font(15));
        QPalette text = m_label->palette();
        text.setColor(QPalette::WindowText, Kit::color(Kit::Color::Fg2));
        m_label->setPalette(text);
    }

    QLabel *m_label;
};

} // namespace

QWidget *makeMisconfiguredView(QWidget *parent)
{
    return new StatusColumn(u"This build has no valid backend configured."_s,
                            u"config.misconfigured"_s, parent);
}

QWidget *makeGatedRoot(LensBackend::SessionCoordinator *coordinator, ContentFactory content,
                       QWidget *parent)
{
    Q_UNUSED(coordinator);
    Q_UNUSED(content);
    return new StatusColumn(u"Starting…"_s, u"shell.gatePending"_s, parent);
}

ContentFactory browserFactory(CatalogStore *store, Kit::ViewSettings *settings,
                              Kit::AppUpdater *updater, std::function<void()> openSettings)
{
    Q_UNUSED(store);
    Q_UNUSED(settings);
    Q_UNUSED(updater);
    Q_UNUSED(openSettings);
    return [](QWidget *parent) -> QWidget * {
        return new StatusColumn(u"The lens catalog is ready."_s, u"shell.browserPending"_s,
                                parent);
    };
}

} // namespace Optarium::Shell
