/* A stand-in for the app in the script tests: it writes a line to its output every 0.1 s
 * and takes TERM and INT as the app does. Their handler has SA_RESTART and only writes a
 * byte that the main loop picks up, so a write the terminal stopped (a background writer
 * under `stty tostop`) is resumed by a CONT, and stops it again, before the main loop can
 * act on the signal. */
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int signal_socket[2] = {-1, -1};

static void on_terminate(int signal_number)
{
    const char byte = 1;
    (void)signal_number;
    if (write(signal_socket[0], &byte, 1) < 0) {
        /* Nothing to do in a handler; the main loop still sees the earlier byte. */
    }
}

int main(void)
{
    static const char line[] = "talking\n";
    struct sigaction action;
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signal_socket) != 0)
        return 1;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_terminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
    for (;;) {
        struct pollfd quit = {signal_socket[1], POLLIN, 0};
        if (write(STDOUT_FILENO, line, sizeof line - 1) < 0 && errno != EINTR)
            return 1;
        if (poll(&quit, 1, 100) > 0)
            return 0;
    }
}
