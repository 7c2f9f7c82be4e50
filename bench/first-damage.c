/* Watches the X server as a client of its own and prints the milliseconds
 * from a start to the first pixels drawn into a top-level window with a
 * given title, new or made ahead and mapped later: the first DamageNotify on
 * it. Independent of the program
 * measured, it sees what a user would see, not what the program believes.
 *
 *   first-damage TITLE START-FILE
 *       START-FILE is read when the window is first drawn; it holds the
 *       program's PID and its start as seconds since the epoch (bash's
 *       "$$ $EPOCHREALTIME"). Also prints the CPU time the program had used
 *       by then, all its threads together: a figure that the rest of a busy
 *       machine does not inflate.
 *   first-damage --key KEYSYM TITLE
 *       types KEYSYM (hex, e.g. 0xff0d for Return) through XTEST into the
 *       focused window and measures from the key press; also prints when
 *       the key was sent, as seconds since the epoch.
 *   first-damage --key KEYSYM TITLE PID
 *       the same, and then the CPU milliseconds the process PID (all its
 *       threads) used from the key to the first pixels.
 *
 * Prints "ready" once it watches the screen, then the milliseconds. Exits
 * with 1 when no such window is drawn within 20 seconds. */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

enum { MaxWindows = 256, TimeoutMs = 20000 };

struct watched {
    xcb_window_t window;
    xcb_damage_damage_t damage;
};

static struct watched watched[MaxWindows];
static int watched_count;
static xcb_atom_t net_wm_name;

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void die(const char* message)
{
    fprintf(stderr, "first-damage: %s\n", message);
    exit(1);
}

static xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

/* Whether the window's _NET_WM_NAME, or else WM_NAME, is exactly title. */
static int has_title(xcb_connection_t* c, xcb_window_t window, const char* title)
{
    const xcb_atom_t names[] = {net_wm_name, XCB_ATOM_WM_NAME};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, names[i], XCB_GET_PROPERTY_TYPE_ANY, 0, 256), NULL);
        if (!reply)
            continue;
        const int length = xcb_get_property_value_length(reply);
        const int same = length > 0 && (size_t)length == strlen(title) &&
                         memcmp(xcb_get_property_value(reply), title, (size_t)length) == 0;
        free(reply);
        if (length > 0)
            return same;
    }
    return 0;
}

static void watch(xcb_connection_t* c, xcb_window_t window)
{
    if (watched_count == MaxWindows)
        return;
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    /* An input-only window cannot be drawn into; the error that follows is ignored. */
    xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    watched[watched_count++] = (struct watched){window, damage};
}

/* Windows made before the monitor started: a program may create its dialog
 * ahead and only map it when it is needed. */
static void watch_existing(xcb_connection_t* c, xcb_window_t root)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), NULL);
    if (!tree)
        die("cannot list the windows on the screen");
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        watch(c, children[i]);
    free(tree);
}

static xcb_keycode_t keycode_of(xcb_connection_t* c, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t count = (uint8_t)(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), NULL);
    if (!map)
        die("cannot read the keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i) {
        if (syms[i] == keysym)
            found = (xcb_keycode_t)(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    free(map);
    if (!found)
        die("no key types that keysym");
    return found;
}

static double read_start(const char* path, long* pid)
{
    FILE* file = fopen(path, "r");
    if (!file)
        die("cannot open the start file");
    double start = 0;
    const int fields = fscanf(file, "%ld %lf", pid, &start);
    fclose(file);
    if (fields != 2 || start <= 0)
        die("the start file holds no PID and time");
    return start;
}

/* The milliseconds of CPU time the process's threads have had, or -1. */
static double cpu_ms(long pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/task", pid);
    DIR* tasks = opendir(path);
    if (!tasks)
        return -1;
    double total_ns = 0;
    for (const struct dirent* task; (task = readdir(tasks));) {
        if (task->d_name[0] == '.')
            continue;
        char stat_path[320];
        snprintf(stat_path, sizeof stat_path, "/proc/%ld/task/%s/schedstat", pid, task->d_name);
        FILE* file = fopen(stat_path, "r");
        double ns = 0;
        if (file && fscanf(file, "%lf", &ns) == 1)
            total_ns += ns;
        if (file)
            fclose(file);
    }
    closedir(tasks);
    return total_ns / 1e6;
}

int main(int argc, char* argv[])
{
    const char* title = NULL;
    const char* start_file = NULL;
    xcb_keysym_t key = 0;
    long key_pid = 0;
    if ((argc == 4 || argc == 5) && strcmp(argv[1], "--key") == 0) {
        key = (xcb_keysym_t)strtoul(argv[2], NULL, 16);
        title = argv[3];
        key_pid = argc == 5 ? strtol(argv[4], NULL, 10) : 0;
    } else if (argc == 3) {
        title = argv[1];
        start_file = argv[2];
    } else {
        fprintf(stderr,
                "usage: first-damage TITLE START-FILE | first-damage --key KEYSYM TITLE [PID]\n");
        return 2;
    }

    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        die("cannot connect to the X server ($DISPLAY)");
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!extension || !extension->present)
        die("the X server has no DAMAGE extension");
    free(xcb_damage_query_version_reply(
        c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), NULL));
    const uint8_t damage_notify = extension->first_event + XCB_DAMAGE_NOTIFY;

    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    watch_existing(c, root);
    net_wm_name = intern(c, "_NET_WM_NAME");
    const xcb_keycode_t keycode = key ? keycode_of(c, key) : 0;
    /* A round trip: the server watches the root before "ready" goes out. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("ready\n");
    fflush(stdout);

    double start = 0, key_cpu = 0;
    if (key) {
        key_cpu = key_pid ? cpu_ms(key_pid) : 0;
        start = now_seconds();
        xcb_test_fake_input(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(c);

    const double deadline = now_seconds() + TimeoutMs / 1000.0;
    struct pollfd connection = {xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c))
                die("the X server closed the connection");
            const int left = (int)((deadline - now_seconds()) * 1000);
            if (left <= 0 || poll(&connection, 1, left) == 0)
                die("no window with that title was drawn in time");
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const xcb_create_notify_event_t* created = (xcb_create_notify_event_t*)event;
            if (created->parent == root && !created->override_redirect) {
                watch(c, created->window);
                xcb_flush(c);
            }
        } else if (type == damage_notify) {
            const double drawn = now_seconds();
            const xcb_damage_notify_event_t* notify = (xcb_damage_notify_event_t*)event;
            if (has_title(c, notify->drawable, title)) {
                if (start_file) {
                    long pid = 0;
                    start = read_start(start_file, &pid);
                    printf("%.1f %.1f\n", (drawn - start) * 1000, cpu_ms(pid));
                } else if (key_pid) {
                    printf("%.1f %.6f %.1f\n", (drawn - start) * 1000, start,
                           cpu_ms(key_pid) - key_cpu);
                } else {
                    printf("%.1f %.6f\n", (drawn - start) * 1000, start);
                }
                free(event);
                xcb_disconnect(c);
                return 0;
            }
            /* Some other window: empty its damage so that it can report again. */
            xcb_damage_subtract(c, notify->damage, XCB_NONE, XCB_NONE);
            xcb_flush(c);
        }
        free(event);
    }
}
