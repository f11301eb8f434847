#include "Optarium/Shell/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

using Optarium::Shell::Activation;
using Optarium::Shell::SingleInstance;

// A launch as the program makes it, for the single-instance tests, without a window: claims
// the key in its first argument, handing over the startup id, token and time of the next
// ones; prints "handed-over", "listening" or "alone", then a "raised <message>" line per
// launch handed to it, and runs until its standard input closes.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    const Activation launch{args.value(2).toUtf8(), args.value(3).toUtf8(), args.value(4).toUInt()};
    const std::unique_ptr<SingleInstance> instance = SingleInstance::claim(
        args[1], [&] { return launch; },
        [](const Activation &activation) {
            std::printf("raised %s", activation.message().constData());
            std::fflush(stdout);
        });
    if (!instance) {
        std::puts("handed-over");
        return 0;
    }
    std::puts(instance->isListening() ? "listening" : "alone");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
