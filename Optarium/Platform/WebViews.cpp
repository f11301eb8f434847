#include "Optarium/Platform/WebViews.h"

#include "backend/http/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPluginLoader>

// Qt GUI's process-wide shared GL context; exported by Qt GUI without a public declaration.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Platform::WebModule {

namespace {

Q_LOGGING_CATEGORY(lcWeb, OPTARIUM_REVERSE_DNS ".web")

struct State
{
    bool tried = false;
    WebViewFactory *factory = nullptr;
    QString failure;
    QString folder;
};

State &state()
{
    static State s;
    return s;
}

// What the web engine expects to find when it loads: the shared GL context, made here and not
// at start, where Qt would make it before the first frame (a software GL driver costs that
// frame a third of its time and tens of MB). Qt warns once that the attribute comes late.
void prepareSharedGL()
{
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication *>(qApp))
        return;
    auto *context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (context->create())
        qt_gl_set_global_share_context(context);
    else
        delete context;
}

} // namespace

QString folder()
{
    if (!state().folder.isEmpty())
        return state().folder;
    const QString fromEnvironment = qEnvironmentVariable("OPTARIUM_WEB_MODULE_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::applicationDirPath();
}

WebViewFactory *factory()
{
    State &s = state();
    if (s.tried)
        return s.factory;
    s.tried = true;
    const QString path = QDir(folder()).filePath(QString::fromLatin1(fileName));
    if (QFileInfo::exists(path))
        prepareSharedGL();
    // Kept loaded for the process: pages made by it may live until the end.
    QPluginLoader loader(path);
    QObject *root = loader.instance();
    if (!root) {
        s.failure = loader.errorString();
    } else if (auto *made = qobject_cast<WebViewFactory *>(root)) {
        s.factory = made;
        return made;
    } else {
        s.failure = u"%1 is not the web module of this program"_s.arg(path);
    }
    qCWarning(lcWeb, "web pages are unavailable: %s", qUtf8Printable(s.failure));
    return nullptr;
}

QString failure()
{
    return state().failure;
}

void setFolderForTesting(const QString &folder)
{
    state() = State{false, nullptr, QString(), folder};
}

void setFactoryForTesting(WebViewFactory *factory)
{
    state() = State{true, factory, QString(), QString()};
}

} // namespace Optarium::Platform::WebModule
