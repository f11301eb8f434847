#pragma once

#include "Optarium/Platform/WebViews.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

// Pages without the web engine, for screens whose check only has to be there. Built like the
// module's: the page hands its focus to a view, and the view to the widget that the engine
// makes only once the page renders (here the next turn of the event loop). No page ever
// sends a token.
class FakeWebModule final : public Optarium::Platform::WebViewFactory
{
public:
    // The surface a page's focus goes to.
    static inline const QString surfaceName = QStringLiteral("fakePage.surface");

    FakeWebModule() { Optarium::Platform::WebModule::setFactoryForTesting(this); }
    ~FakeWebModule() override { Optarium::Platform::WebModule::setFolderForTesting(QString()); }

    Optarium::Platform::WebView *createWebView(Optarium::Platform::WebViewOptions options,
                                               QWidget *parent) override
    {
        ++views;
        return new Page(std::move(options), this, parent);
    }

    int views = 0;
    int loads = 0;

private:
    class Page final : public QWidget, public Optarium::Platform::WebView
    {
    public:
        Page(Optarium::Platform::WebViewOptions options, FakeWebModule *module, QWidget *parent)
            : QWidget(parent), m_options(std::move(options)), m_module(module)
        {
            auto *layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            m_view = new QWidget(this);
            auto *inner = new QVBoxLayout(m_view);
            inner->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(m_view);
            setFocusProxy(m_view);
        }

        QWidget *widget() override { return this; }
        void load(const QUrl &url) override
        {
            ++m_module->loads;
            m_url = url;
            QTimer::singleShot(0, this, [this] { render(); });
        }
        void stop() override {}
        QUrl url() const override { return m_url; }
        QObject *page() override { return this; }

    private:
        void render()
        {
            if (!m_surface) {
                m_surface = new QWidget(m_view);
                m_surface->setObjectName(surfaceName);
                m_surface->setAccessibleName(QStringLiteral("Security check page"));
                m_surface->setFocusPolicy(Qt::StrongFocus);
                m_view->layout()->addWidget(m_surface);
                m_view->setFocusProxy(m_surface);
                m_surface->show();
            }
            if (m_options.onLoadFinished)
                m_options.onLoadFinished(true);
        }

        Optarium::Platform::WebViewOptions m_options;
        FakeWebModule *m_module;
        QUrl m_url;
        QWidget *m_view;
        QPointer<QWidget> m_surface;
    };
};
