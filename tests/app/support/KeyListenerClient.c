/* A screen reader's key handling, alone: an AT-SPI client that hears every key an application
 * hands the registry before acting on it, as a reader does, and keeps the ones it is told to.
 *
 * It registers a synchronous keystroke listener that may consume, for every key and modifier
 * mask, and an event listener (an application's bridge hands keys on only while some client
 * listens for its events). Lines on standard input:
 *   keep press|release KEYSYM   keep the next press (release) of KEYSYM; answers "keeping"
 *   late press|release KEYSYM MS  answer the next press (release) of KEYSYM only after MS
 *                               milliseconds, as a reader busy elsewhere; answers "keeping"
 *   listen                      registers one more event listener
 *   answer MS                   answers each key MS milliseconds after it is handed over, as
 *                               a reader busy speaking does; answers "answering"
 * Lines on standard output:
 *   ready                                once every listener is registered
 *   heard press|release KEYSYM kept|passed   for each key the registry hands it
 * It ends when its standard input closes. */

#include <atspi/atspi.h>
#include <glib-unix.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ReaderLines.h"

typedef struct
{
    guint keysym;
    gboolean press;
    guint late_ms; /* 0: kept; else let pass this late */
} Kept;

static GArray *keep_next; /* of Kept: the keys still to be kept or answered late, once each */
static guint answer_after_ms;
static GMainLoop *loop;

static gboolean on_key(AtspiDeviceEvent *event, void *data)
{
    (void)data;
    const gboolean press = event->type == ATSPI_KEY_PRESSED_EVENT;
    gboolean kept = FALSE;
    guint late_ms = 0;
    for (guint i = 0; i < keep_next->len; ++i) {
        const Kept *k = &g_array_index(keep_next, Kept, i);
        if (k->keysym == event->id && k->press == press) {
            late_ms = k->late_ms;
            kept = late_ms == 0;
            g_array_remove_index(keep_next, i);
            break;
        }
    }
    if (late_ms)
        g_usleep(late_ms * G_GINT64_CONSTANT(1000));
    printf("heard %s %u %s\n", press ? "press" : "release", event->id, kept ? "kept" : "passed");
    fflush(stdout);
    if (answer_after_ms)
        g_usleep(answer_after_ms * G_TIME_SPAN_MILLISECOND);
    return kept;
}

static void on_event(AtspiEvent *event, void *data)
{
    (void)data;
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

/* One more event listener: the registry tells every application that a client listens. */
static gboolean listen_to_events(void)
{
    GError *error = NULL;
    AtspiEventListener *events = atspi_event_listener_new(on_event, NULL, NULL);
    if (!atspi_event_listener_register(events, "window:activate", &error)) {
        fprintf(stderr, "key listener: %s\n", error ? error->message : "no event listener");
        return FALSE;
    }
    return TRUE;
}

static void on_line(char *line)
{
    char what[16];
    unsigned keysym;
    unsigned late_ms;
    if (sscanf(line, "keep %15s %u", what, &keysym) == 2) {
        const Kept k = {keysym, strcmp(what, "press") == 0, 0};
        g_array_append_val(keep_next, k);
        printf("keeping\n");
    } else if (sscanf(line, "late %15s %u %u", what, &keysym, &late_ms) == 3 && late_ms > 0) {
        const Kept k = {keysym, strcmp(what, "press") == 0, late_ms};
        g_array_append_val(keep_next, k);
        printf("keeping\n");
    } else if (sscanf(line, "answer %u", &keysym) == 1) {
        answer_after_ms = keysym;
        printf("answering\n");
    } else if (strcmp(line, "listen") == 0) {
        listen_to_events();
    } else {
        fprintf(stderr, "key listener: unknown command: %s\n", line);
    }
    fflush(stdout);
}

int main(void)
{
    if (atspi_init() < 0) {
        fprintf(stderr, "key listener: no accessibility bus\n");
        return 1;
    }
    keep_next = g_array_new(FALSE, FALSE, sizeof(Kept));
    loop = g_main_loop_new(NULL, FALSE);

    if (!listen_to_events())
        return 1;
    GError *error = NULL;
    AtspiDeviceListener *keys = atspi_device_listener_new(on_key, NULL, NULL);
    /* A listener hears the keys of the one modifier mask it names: every mask, as a reader. */
    /* The registry answers FALSE to every registration, so only an error counts. */
    for (guint mask = 0; mask < 256 && !error; ++mask) {
        atspi_register_keystroke_listener(
            keys, NULL, mask, (1 << ATSPI_KEY_PRESSED_EVENT) | (1 << ATSPI_KEY_RELEASED_EVENT),
            ATSPI_KEYLISTENER_SYNCHRONOUS | ATSPI_KEYLISTENER_CANCONSUME, &error);
    }
    if (error) {
        fprintf(stderr, "key listener: %s\n", error->message);
        return 1;
    }
    read_lines(loop, on_line);
    printf("ready\n");
    fflush(stdout);
    g_main_loop_run(loop);
    return 0;
}
