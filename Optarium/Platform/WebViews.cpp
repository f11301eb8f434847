#include "Optarium/Platform/WebViews.h"

#include "backend/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QPluginLoader>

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

} // namespace Optarium::Platform::WebModule
