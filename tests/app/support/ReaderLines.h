/* Standard input of a reader's program, read on its main loop a line at a time: the test
 * writes its orders there and closes it to end the program. Header-only, for the two C
 * readers. */
#pragma once

#include <glib-unix.h>
#include <glib.h>
#include <string.h>
#include <unistd.h>

typedef void (*ReaderLineHandler)(char *line);

typedef struct
{
    GMainLoop *loop;
    ReaderLineHandler handle;
    GString *pending;
} ReaderLines;

static gboolean reader_lines_input(gint fd, GIOCondition condition, gpointer data)
{
    (void)condition;
    ReaderLines *lines = data;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        g_main_loop_quit(lines->loop);
        return G_SOURCE_REMOVE;
    }
    g_string_append_len(lines->pending, buffer, n);
    char *end;
    while ((end = strchr(lines->pending->str, '\n'))) {
        *end = '\0';
        lines->handle(lines->pending->str);
        g_string_erase(lines->pending, 0, end - lines->pending->str + 1);
    }
    return G_SOURCE_CONTINUE;
}

/* Hands each line of standard input to `handle` while `loop` runs; quits `loop` once the
 * input closes. */
static void read_lines(GMainLoop *loop, ReaderLineHandler handle)
{
    static ReaderLines lines;
    lines.loop = loop;
    lines.handle = handle;
    lines.pending = g_string_new(NULL);
    g_unix_fd_add(0, G_IO_IN | G_IO_HUP | G_IO_ERR, reader_lines_input, &lines);
}
