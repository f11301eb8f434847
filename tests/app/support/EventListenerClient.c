/* A screen reader's ears and hands, alone: an AT-SPI client that hears every object, window
 * and focus event the applications send, and acts on a node as a reader or a dictation tool
 * does. Lines on standard input, fields split by tabs, a node named by its accessible name:
 *   settext NAME TEXT           sets an editable text's contents (SetTextContents)
 *   inserttext NAME OFFSET TEXT inserts into an editable text (InsertText)
 *   grabfocus NAME              asks for the focus (GrabFocus), shown or not
 *   press NAME                  does the node's "Press" action
 *   labels NAME                 the labels a reader finds in the window NAME
 *   labelsfor NAME              the same, each with the name of the node it is the label of
 *   held                        the states held of the node that took the focus last
 * each answered by "done ok" or "done failed" (labels: "label NAME" lines first, labelsfor:
 * "label NAME TARGET", TARGET empty for a label of nothing; held: one "held" line first).
 * Lines on standard output, fields split by tabs:
 *   ready                                       once every listener is registered
 *   event TYPE DETAIL1 ROLE NAME VALUE          for each event; VALUE is the event's text,
 *                                               "<object>" when it carries a node instead
 *   held NAME HELD NOW                          the node's states as held (read when it first
 *                                               took the focus, each state change since set
 *                                               on that copy, as libatspi's cache keeps a
 *                                               node's states) and as it reports them now;
 *                                               states by their names, split by spaces
 * It ends when its standard input closes. */

#include <atspi/atspi.h>
#include <glib-unix.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ReaderLines.h"

static GMainLoop *loop;

/* The states held of each node that took the focus, and the node that took it last. */
static GHashTable *held;
static AtspiAccessible *last_focused;

/* A text on one line of the protocol. */
static char *flat(const char *text)
{
    char *copy = g_strdup(text ? text : "");
    for (char *c = copy; *c; ++c) {
        if (*c == '\t' || *c == '\n')
            *c = ' ';
    }
    return copy;
}

/* The states `node` reports now, asked of the application, in a set of its own. */
static AtspiStateSet *states_now(AtspiAccessible *node)
{
    atspi_accessible_clear_cache(node);
    AtspiStateSet *reported = atspi_accessible_get_state_set(node);
    GArray *states = atspi_state_set_get_states(reported);
    AtspiStateSet *copy = atspi_state_set_new(states);
    g_array_free(states, TRUE);
    g_object_unref(reported);
    return copy;
}

/* Keeps a copy of a node's states from the first time it takes the focus, and sets each
 * state change on it, as a reader's cache does: the node is read again never. */
static void hold_states(AtspiEvent *event)
{
    static const char prefix[] = "object:state-changed:";
    if (!event->source || !g_str_has_prefix(event->type, prefix))
        return;
    const char *state = event->type + strlen(prefix);
    if (strcmp(state, "focused") == 0 && event->detail1) {
        if (!g_hash_table_contains(held, event->source))
            g_hash_table_insert(held, g_object_ref(event->source), states_now(event->source));
        g_clear_object(&last_focused);
        last_focused = g_object_ref(event->source);
    }
    AtspiStateSet *copy = g_hash_table_lookup(held, event->source);
    if (copy)
        atspi_state_set_set_by_name(copy, state, event->detail1 != 0);
}

/* The names of the states in `set`, in the order of their values, split by spaces. */
static char *state_names(AtspiStateSet *set)
{
    GString *names = g_string_new(NULL);
    GEnumClass *kinds = g_type_class_ref(ATSPI_TYPE_STATE_TYPE);
    for (guint i = 0; i < kinds->n_values; ++i) {
        if (!atspi_state_set_contains(set, kinds->values[i].value))
            continue;
        if (names->len)
            g_string_append_c(names, ' ');
        g_string_append(names, kinds->values[i].value_nick);
    }
    g_type_class_unref(kinds);
    return g_string_free(names, FALSE);
}

static void on_event(AtspiEvent *event, void *data)
{
    (void)data;
    hold_states(event);
    gchar *role = event->source ? atspi_accessible_get_role_name(event->source, NULL) : NULL;
    gchar *name = event->source ? atspi_accessible_get_name(event->source, NULL) : NULL;
    const char *value = "";
    if (G_VALUE_HOLDS_STRING(&event->any_data))
        value = g_value_get_string(&event->any_data);
    else if (G_VALUE_HOLDS_OBJECT(&event->any_data))
        value = "<object>";
    char *t = flat(event->type), *r = flat(role), *n = flat(name), *v = flat(value);
    printf("event\t%s\t%d\t%s\t%s\t%s\n", t, event->detail1, r, n, v);
    fflush(stdout);
    g_free(t);
    g_free(r);
    g_free(n);
    g_free(v);
    g_free(role);
    g_free(name);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

/* Roles whose children are rows or cells: a search never walks into them. */
static gboolean holds_rows(AtspiRole role)
{
    return role == ATSPI_ROLE_TABLE || role == ATSPI_ROLE_TREE_TABLE || role == ATSPI_ROLE_LIST ||
           role == ATSPI_ROLE_LIST_BOX || role == ATSPI_ROLE_TREE;
}

static gboolean showing(AtspiAccessible *node)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(node);
    const gboolean shown = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states)
        g_object_unref(states);
    return shown;
}

/* What a command needs of its node: a caption and its field share a name. */
typedef enum { ANY, EDITABLE, PRESSABLE, FOCUSABLE, WINDOW } Need;

/* Finds the node's "Press" action and, when `act`, does it: whether there is one (and it was
 * done). */
static gboolean press_action(AtspiAccessible *node, gboolean act)
{
    AtspiAction *action = atspi_accessible_get_action_iface(node);
    if (!action)
        return FALSE;
    gboolean found = FALSE;
    const gint count = atspi_action_get_n_actions(action, NULL);
    for (gint i = 0; i < count && !found; ++i) {
        gchar *name = atspi_action_get_action_name(action, i, NULL);
        found =
            name && strcmp(name, "Press") == 0 && (!act || atspi_action_do_action(action, i, NULL));
        g_free(name);
    }
    g_object_unref(action);
    return found;
}

static gboolean fits(AtspiAccessible *node, Need need)
{
    switch (need) {
    case EDITABLE: {
        AtspiEditableText *text = atspi_accessible_get_editable_text_iface(node);
        if (text)
            g_object_unref(text);
        return text != NULL;
    }
    case PRESSABLE:
        return press_action(node, FALSE);
    case WINDOW: {
        const AtspiRole role = atspi_accessible_get_role(node, NULL);
        return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
    }
    case FOCUSABLE: {
        AtspiStateSet *states = atspi_accessible_get_state_set(node);
        const gboolean focusable =
            states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
        if (states)
            g_object_unref(states);
        return focusable;
    }
    case ANY:
        break;
    }
    return TRUE;
}

/* The first showing node named `name` under `node` that has what `need` asks, depth first;
 * a new reference. */
static AtspiAccessible *find(AtspiAccessible *node, const char *name, Need need, int depth)
{
    if (depth > 40)
        return NULL;
    gchar *own = atspi_accessible_get_name(node, NULL);
    const gboolean match = own && strcmp(own, name) == 0;
    g_free(own);
    const AtspiRole role = atspi_accessible_get_role(node, NULL);
    /* A focus request may go to a node out of sight, as a client may send one. */
    const gboolean seen = need == FOCUSABLE || depth <= 2 || showing(node);
    if (match && seen && fits(node, need))
        return g_object_ref(node);
    if (depth > 2 && (holds_rows(role) || !seen))
        return NULL;
    const gint count = atspi_accessible_get_child_count(node, NULL);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, NULL);
        if (!child)
            continue;
        AtspiAccessible *found = find(child, name, need, depth + 1);
        g_object_unref(child);
        if (found)
            return found;
    }
    return NULL;
}

static AtspiAccessible *find_anywhere(const char *name, Need need)
{
    AtspiAccessible *desktop = atspi_get_desktop(0);
    AtspiAccessible *found = find(desktop, name, need, 0);
    g_object_unref(desktop);
    return found;
}

/* The name of the node `label` is the label for (its label-for relation); a new string. */
static char *label_target(AtspiAccessible *label)
{
    char *target = NULL;
    GArray *relations = atspi_accessible_get_relation_set(label, NULL);
    for (guint i = 0; relations && i < relations->len && !target; ++i) {
        AtspiRelation *relation = g_array_index(relations, AtspiRelation *, i);
        if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABEL_FOR &&
            atspi_relation_get_n_targets(relation) > 0) {
            AtspiAccessible *node = atspi_relation_get_target(relation, 0);
            gchar *name = node ? atspi_accessible_get_name(node, NULL) : NULL;
            target = flat(name);
            g_free(name);
            if (node)
                g_object_unref(node);
        }
    }
    for (guint i = 0; relations && i < relations->len; ++i)
        g_object_unref(g_array_index(relations, AtspiRelation *, i));
    if (relations)
        g_array_free(relations, TRUE);
    return target ? target : g_strdup("");
}

/* Every showing label under `node`, as a reader gathers a dialog's text; with what each labels
 * when `targets`. */
static void print_labels(AtspiAccessible *node, int depth, gboolean targets)
{
    if (depth > 40)
        return;
    const AtspiRole role = atspi_accessible_get_role(node, NULL);
    if (depth > 0 && !showing(node))
        return;
    if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC) {
        gchar *name = atspi_accessible_get_name(node, NULL);
        char *n = flat(name);
        if (targets) {
            char *target = label_target(node);
            printf("label\t%s\t%s\n", n, target);
            g_free(target);
        } else {
            printf("label\t%s\n", n);
        }
        g_free(n);
        g_free(name);
    }
    if (holds_rows(role))
        return;
    const gint count = atspi_accessible_get_child_count(node, NULL);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, NULL);
        if (child) {
            print_labels(child, depth + 1, targets);
            g_object_unref(child);
        }
    }
}

static gboolean run(char **words)
{
    const guint n = g_strv_length(words);
    if (n < 2)
        return FALSE;
    const char *command = words[0];
    const Need need = strcmp(command, "settext") == 0 || strcmp(command, "inserttext") == 0
                          ? EDITABLE
                      : strcmp(command, "press") == 0     ? PRESSABLE
                      : strcmp(command, "grabfocus") == 0 ? FOCUSABLE
                      : strcmp(command, "labels") == 0 || strcmp(command, "labelsfor") == 0 ? WINDOW
                                                                                            : ANY;
    AtspiAccessible *node = find_anywhere(words[1], need);
    if (!node) {
        fprintf(stderr, "event listener: no node \"%s\" for %s\n", words[1], command);
        return FALSE;
    }
    gboolean ok = FALSE;
    GError *error = NULL;
    if (strcmp(words[0], "settext") == 0 && n == 3) {
        AtspiEditableText *text = atspi_accessible_get_editable_text_iface(node);
        ok = text && atspi_editable_text_set_text_contents(text, words[2], &error);
        if (text)
            g_object_unref(text);
    } else if (strcmp(words[0], "inserttext") == 0 && n == 4) {
        AtspiEditableText *text = atspi_accessible_get_editable_text_iface(node);
        ok = text && atspi_editable_text_insert_text(text, atoi(words[2]), words[3],
                                                     (gint)strlen(words[3]), &error);
        if (text)
            g_object_unref(text);
    } else if (strcmp(words[0], "grabfocus") == 0) {
        AtspiComponent *component = atspi_accessible_get_component_iface(node);
        ok = component && atspi_component_grab_focus(component, &error);
        if (component)
            g_object_unref(component);
    } else if (strcmp(words[0], "press") == 0) {
        ok = press_action(node, TRUE);
    } else if (strcmp(words[0], "labels") == 0 || strcmp(words[0], "labelsfor") == 0) {
        print_labels(node, 0, strcmp(words[0], "labelsfor") == 0);
        ok = TRUE;
    }
    if (error) {
        fprintf(stderr, "event listener: %s\n", error->message);
        g_error_free(error);
    }
    g_object_unref(node);
    return ok;
}

/* Answers "held" with the states read before it was asked: each event the application sent
 * before its answer is in the copy, since the library hands events on from an idle callback
 * that comes before this one. */
static gboolean report_held(gpointer data)
{
    AtspiStateSet *now = data;
    AtspiStateSet *copy = last_focused ? g_hash_table_lookup(held, last_focused) : NULL;
    if (copy) {
        gchar *name = atspi_accessible_get_name(last_focused, NULL);
        char *n = flat(name), *h = state_names(copy), *w = state_names(now);
        printf("held\t%s\t%s\t%s\n", n, h, w);
        g_free(n);
        g_free(h);
        g_free(w);
        g_free(name);
    }
    printf("done %s\n", copy ? "ok" : "failed");
    fflush(stdout);
    g_object_unref(now);
    return G_SOURCE_REMOVE;
}

static void on_line(char *line)
{
    if (strcmp(line, "held") == 0) {
        if (!last_focused) {
            printf("done failed\n");
            fflush(stdout);
            return;
        }
        g_idle_add_full(G_PRIORITY_LOW, report_held, states_now(last_focused), NULL);
        return;
    }
    char **words = g_strsplit(line, "\t", -1);
    printf("done %s\n", run(words) ? "ok" : "failed");
    fflush(stdout);
    g_strfreev(words);
}

/* Qt's bridge sends its children-changed events with a signature libatspi does not take;
 * it warns of each one, and they are none of what is heard here. */
static void drop(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer data)
{
    (void)domain;
    (void)level;
    (void)message;
    (void)data;
}

int main(void)
{
    g_log_set_handler("dbind", G_LOG_LEVEL_WARNING, drop, NULL);
    if (atspi_init() < 0) {
        fprintf(stderr, "event listener: no accessibility bus\n");
        return 1;
    }
    loop = g_main_loop_new(NULL, FALSE);
    held = g_hash_table_new_full(g_direct_hash, g_direct_equal, g_object_unref, g_object_unref);
    AtspiEventListener *events = atspi_event_listener_new(on_event, NULL, NULL);
    const char *kinds[] = {"object:", "window:", "focus:"};
    for (size_t i = 0; i < sizeof kinds / sizeof *kinds; ++i) {
        GError *error = NULL;
        if (!atspi_event_listener_register(events, kinds[i], &error)) {
            fprintf(stderr, "event listener: %s\n", error ? error->message : kinds[i]);
            return 1;
        }
    }
    read_lines(loop, on_line);
    printf("ready\n");
    fflush(stdout);
    g_main_loop_run(loop);
    return 0;
}
