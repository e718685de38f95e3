/* The windows KWin lists for Plasma's task manager (org_kde_plasma_window_management), one a
 * line: its process id, its state flags (skip taskbar is 4096) and its title. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "plasma-window-management-client-protocol.h"

/* Takes a one-time snapshot of the compositor's windows and prints it. The registry handler binds
   the window manager object, whose window events each claim the next slot of a static array. That
   slot travels as the listener's data pointer, so the per-window handlers fill it in without any
   lookup. main drives this with successive round trips, because each stage sends requests that
   only the next one sees answered, and then prints the slots that hold a process id. */
struct window {
    unsigned pid, state;
    char title[256];
};

#define MAX_WINDOWS 256
/* Static storage starts zeroed, so a slot reads as pid 0 with an empty title until its events
   arrive. The array never moves, which keeps the slot pointers given to the listeners valid. */
static struct window windows[MAX_WINDOWS];
static int count;
static struct org_kde_plasma_window_management *management;

/* Keeps at most 255 bytes plus the terminator, so a longer title is cut, possibly inside a
   multi-byte character. */
static void title_changed(void *data, struct org_kde_plasma_window *w, const char *title)
{
    (void)w;
    snprintf(((struct window *)data)->title, sizeof windows[0].title, "%s", title);
}

static void app_id_changed(void *data, struct org_kde_plasma_window *w, const char *app_id)
{
    (void)data, (void)w, (void)app_id;
}

/* The event carries the full set of flags, so it replaces the old value instead of being merged
   into it. */
static void state_changed(void *data, struct org_kde_plasma_window *w, uint32_t flags)
{
    (void)w;
    ((struct window *)data)->state = flags;
}

static void virtual_desktop_changed(void *data, struct org_kde_plasma_window *w, int32_t number)
{
    (void)data, (void)w, (void)number;
}

static void themed_icon_name_changed(void *data, struct org_kde_plasma_window *w, const char *name)
{
    (void)data, (void)w, (void)name;
}

/* Clearing the pid is what makes main skip the window. The slot is not handed out again, so closed
   windows still count towards MAX_WINDOWS. */
static void unmapped(void *data, struct org_kde_plasma_window *w)
{
    (void)w;
    ((struct window *)data)->pid = 0;
    ((struct window *)data)->title[0] = '\0';
}

static void pid_changed(void *data, struct org_kde_plasma_window *w, uint32_t pid)
{
    (void)w;
    ((struct window *)data)->pid = pid;
}

static void initial_state(void *data, struct org_kde_plasma_window *w)
{
    (void)data, (void)w;
}

static void parent_window(void *data, struct org_kde_plasma_window *w, struct org_kde_plasma_window *parent)
{
    (void)data, (void)w, (void)parent;
}

static void geometry(void *data, struct org_kde_plasma_window *w, int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    (void)data, (void)w, (void)x, (void)y, (void)width, (void)height;
}

static void icon_changed(void *data, struct org_kde_plasma_window *w)
{
    (void)data, (void)w;
}

/* Serves five events of the same signature, none of which affects the output. */
static void named(void *data, struct org_kde_plasma_window *w, const char *name)
{
    (void)data, (void)w, (void)name;
}

static void application_menu(void *data, struct org_kde_plasma_window *w, const char *service, const char *path)
{
    (void)data, (void)w, (void)service, (void)path;
}

/* KWin sends some events of later versions than the one bound: every one has a handler. */
static const struct org_kde_plasma_window_listener window_listener = {
    .initial_state = initial_state,
    .parent_window = parent_window,
    .geometry = geometry,
    .icon_changed = icon_changed,
    .virtual_desktop_entered = named,
    .virtual_desktop_left = named,
    .application_menu = application_menu,
    .activity_entered = named,
    .activity_left = named,
    .resource_name_changed = named,
    .title_changed = title_changed,
    .app_id_changed = app_id_changed,
    .state_changed = state_changed,
    .virtual_desktop_changed = virtual_desktop_changed,
    .themed_icon_name_changed = themed_icon_name_changed,
    .unmapped = unmapped,
    .pid_changed = pid_changed,
};

static void show_desktop_changed(void *data, struct org_kde_plasma_window_management *m, uint32_t state)
{
    (void)data, (void)m, (void)state;
}

static void window(void *data, struct org_kde_plasma_window_management *m, uint32_t id)
{
    (void)data;
    /* Once 256 windows have been announced, further ones are left out without a message. */
    if (count == MAX_WINDOWS)
        return;
    struct org_kde_plasma_window *w = org_kde_plasma_window_management_get_window(m, id);
    org_kde_plasma_window_add_listener(w, &window_listener, &windows[count++]);
}

static const struct org_kde_plasma_window_management_listener management_listener = {
    .show_desktop_changed = show_desktop_changed,
    .window = window,
};

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_plasma_window_management_interface.name) == 0 && version >= 2) {
        management = wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, 2);
        /* Added right after the bind, before any further dispatch, so that no window event arrives
           without a handler. */
        org_kde_plasma_window_management_add_listener(management, &management_listener, NULL);
    }
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "plasma-windows: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    /* Also null when the interface is offered at version 1 only, since global() skips it then. */
    if (!management) {
        fprintf(stderr, "plasma-windows: the compositor offers no org_kde_plasma_window_management\n");
        return 1;
    }
    /* The windows, then their titles and states. */
    wl_display_roundtrip(display);
    /* The get_window requests queued during the previous round trip go out ahead of this one's
       sync, so the compositor handles them before it answers. */
    wl_display_roundtrip(display);
    /* Pid 0 marks a slot that got no pid or was unmapped. The title comes last because it may
       contain spaces: pid 1200 with state 4096 gives "1200 4096 Some title". */
    for (int i = 0; i < count; i++)
        if (windows[i].pid)
            printf("%u %u %s\n", windows[i].pid, windows[i].state, windows[i].title);
    return 0;
}
