/*
 * Loads libfido2 at run time and hands out a table of its functions. The first call to functions()
 * tries the library and records either a complete table or the reason for failure; later calls
 * return that recorded answer. The state is shared by the whole process and read or changed under
 * one mutex.
 */
#include "Optarium/Platform/Fido2Library.h"

#include "backend/http/Log.h"

#include <QLibrary>
#include <QLoggingCategory>

#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace Optarium::Platform::Fido2Library {

namespace {

Q_LOGGING_CATEGORY(lcFido2, OPTARIUM_REVERSE_DNS ".fido2")

struct State
{
    // Set before the attempt, so a failure is remembered too and neither the load nor the warning
    // is repeated.
    bool tried = false;
    std::unique_ptr<Fido2Functions> functions;
    QString failure;
    QString name = QString::fromLatin1(Fido2Library::name);
    int majorVersion = Fido2Library::majorVersion;
};

// The workers and the main thread may both ask first.
std::mutex &mutex()
{
    static std::mutex m;
    return m;
}

State &state()
{
    // Constructed on first use; callers hold mutex() for as long as they use the reference.
    static State s;
    return s;
}

} // namespace

const Fido2Functions *functions()
{
    const std::lock_guard lock(mutex());
    State &s = state();
    if (s.tried)
        return s.functions.get();
    s.tried = true;
    // Kept loaded for the process: devices and assertions made through it may outlive any user.
    QLibrary library;
    library.setFileNameAndVersion(s.name, s.majorVersion);
    if (!library.load()) {
        s.failure = library.errorString();
    } else {
        // Filled privately and stored only when complete, so a caller that gets a table need not
        // check its members for null.
        auto made = std::make_unique<Fido2Functions>();
        QStringList missing;
// For dev_open this looks up "fido_dev_open" and casts it to the pointer type declared in the
// header. A missing symbol is noted and the lookup goes on, so the failure text names them all.
#define OPTARIUM_FIDO2_RESOLVE(function)                                                           \
    made->function =                                                                               \
        reinterpret_cast<decltype(made->function)>(library.resolve("fido_" #function));            \
    if (!made->function)                                                                           \
        missing.append(QString::fromLatin1("fido_" #function));
        OPTARIUM_FIDO2_FUNCTIONS(OPTARIUM_FIDO2_RESOLVE)
#undef OPTARIUM_FIDO2_RESOLVE
        if (missing.isEmpty()) {
            s.functions = std::move(made);
            return s.functions.get();
        }
        s.failure = u"%1 lacks %2"_s.arg(library.fileName(), missing.join(u", "_s));
        library.unload();
    }
    qCWarning(lcFido2, "security keys are unavailable: %s", qUtf8Printable(s.failure));
    return nullptr;
}

QString failure()
{
    const std::lock_guard lock(mutex());
    return state().failure;
}

// Replacing the state destroys the current table, so pointers from earlier functions() calls
// become invalid. The next call tries to load again.
void setLibraryForTesting(const QString &name, int majorVersion)
{
    const std::lock_guard lock(mutex());
    State &s = state();
    s = State{};
    if (!name.isEmpty()) {
        s.name = name;
        s.majorVersion = majorVersion;
    }
}

} // namespace Optarium::Platform::Fido2Library
