/* Pointer and keys through KWin's own input (org_kde_kwin_fake_input), as a device of the
 * compositor's would send them: unlike XTEST into XWayland, they reach Wayland clients (the
 * panel) and the compositor's own window moves. Reads one command a line on stdin and answers
 * "ok" once the compositor has taken it (a round trip):
 *   move X Y        the pointer to (X, Y) on the screen
 *   by DX DY        the pointer by (DX, DY)
 *   button N 1|0    press or release evdev button N (BTN_LEFT is 272)
 *   key N 1|0       press or release evdev key N
 * It says "ready" once the seat has a pointer.
 */
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake;
static struct wl_seat *seat;
static uint32_t capabilities;

static void seat_capabilities(void *data, struct wl_seat *wl_seat, uint32_t caps)
{
    (void)data, (void)wl_seat;
    capabilities = caps;
}

static void seat_name(void *data, struct wl_seat *wl_seat, const char *name)
{
    (void)data, (void)wl_seat, (void)name;
}

static const struct wl_seat_listener seat_listener = {seat_capabilities, seat_name};

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
        wl_seat_add_listener(seat, &seat_listener, NULL);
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
        fprintf(stderr, "fake-input: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fprintf(stderr, "fake-input: the compositor offers no org_kde_kwin_fake_input version 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "ondravelt desktop tests", "a user's pointer and keys");
    /* The device comes with the first event: until the seat has a pointer, clients have none to
     * get events from, and the first ones would be lost. */
    org_kde_kwin_fake_input_pointer_motion(fake, wl_fixed_from_int(0), wl_fixed_from_int(0));
    while (seat && !(capabilities & WL_SEAT_CAPABILITY_POINTER))
        if (wl_display_dispatch(display) < 0) {
            fprintf(stderr, "fake-input: the compositor went away\n");
            return 1;
        }
    char line[128];
    printf("ready\n");
    fflush(stdout);
    while (fgets(line, sizeof line, stdin)) {
        double a, b;
        unsigned n, state;
        if (sscanf(line, "move %lf %lf", &a, &b) == 2)
            org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(a), wl_fixed_from_double(b));
        else if (sscanf(line, "by %lf %lf", &a, &b) == 2)
            org_kde_kwin_fake_input_pointer_motion(fake, wl_fixed_from_double(a), wl_fixed_from_double(b));
        else if (sscanf(line, "button %u %u", &n, &state) == 2)
            org_kde_kwin_fake_input_button(fake, n, state);
        else if (sscanf(line, "key %u %u", &n, &state) == 2)
            org_kde_kwin_fake_input_keyboard_key(fake, n, state);
        else {
            printf("unknown: %s", line);
            fflush(stdout);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "fake-input: the compositor went away\n");
            return 1;
        }
        printf("ok\n");
        fflush(stdout);
    }
    return 0;
}
