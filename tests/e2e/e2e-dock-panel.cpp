// A desktop panel, as a task bar or a dock is: a window of type DOCK along one
// edge of the screen that reserves its strip (_NET_WM_STRUT_PARTIAL), so that
// the window manager shrinks the work area by it. It stays until killed.
//
//   e2e-dock-panel left|right|top|bottom THICKNESS
//
// Prints "mapped" once the panel is on the screen.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

enum Side { kLeft, kRight, kTop, kBottom };

// Holds the panel's window rectangle, in the integer widths xcb_create_window takes, together with
// the strut that reserves the same strip.
struct Strip {
    Side side;
    int16_t x, y;
    uint16_t width, height;
    // left, right, top, bottom, then the start and end of each along its edge
    std::array<uint32_t, 12> strut;
};

// Starts from a left panel, full height at 0, 0, and each case changes only what differs. A bottom
// panel of 60 on 1280 × 1024 gets y = 964, size 1280 × 60, strut[3] = 60 and the range 0 to 1279
// in strut[10] and strut[11].
Strip stripFor(Side side, uint16_t thickness, uint16_t screenWidth, uint16_t screenHeight) {
    Strip strip{side, 0, 0, thickness, screenHeight, {}};
    // Strut ranges include their end, so they stop at the last pixel: 1279 on a screen 1280 wide.
    const uint32_t lastX = screenWidth - 1u;
    const uint32_t lastY = screenHeight - 1u;
    switch (side) {
        case kLeft:
            strip.strut = {thickness, 0, 0, 0, 0, lastY, 0, 0, 0, 0, 0, 0};
            break;
        case kRight:
            strip.x = static_cast<int16_t>(screenWidth - thickness);
            strip.strut = {0, thickness, 0, 0, 0, 0, 0, lastY, 0, 0, 0, 0};
            break;
        case kTop:
            strip.width = screenWidth;
            strip.height = thickness;
            strip.strut = {0, 0, thickness, 0, 0, 0, 0, 0, 0, lastX, 0, 0};
            break;
        case kBottom:
            strip.y = static_cast<int16_t>(screenHeight - thickness);
            strip.width = screenWidth;
            strip.height = thickness;
            strip.strut = {0, 0, 0, thickness, 0, 0, 0, 0, 0, 0, 0, lastX};
            break;
    }
    return strip;
}

// Matches the exact lower-case word; on false, `side` is left untouched.
bool parseSide(std::string_view text, Side* side) {
    constexpr std::array<std::pair<std::string_view, Side>, 4> kSides{
        {{"left", kLeft}, {"right", kRight}, {"top", kTop}, {"bottom", kBottom}}};
    for (const auto& [name, value] : kSides) {
        if (text == name) {
            *side = value;
            return true;
        }
    }
    return false;
}

// Waits for the server's reply on each call. The 0 asks for the atom to be created if it does not
// exist yet; without a reply the result is XCB_ATOM_NONE. The reply belongs to the caller and has
// to be freed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_atom_t found = XCB_ATOM_NONE;
    if (reply) {
        found = reply->atom;
    }
    std::free(reply);
    return found;
}

void setCardinals(xcb_connection_t* connection, xcb_window_t window, const char* name,
                  const uint32_t* values, uint32_t count) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, name),
                        XCB_ATOM_CARDINAL, 32, count, values);
}

}  // namespace

int main(int argc, char** argv) {
    Side side{};
    const int thickness = argc == 3 ? std::atoi(argv[2]) : 0;
    // atoi gives 0 for text that is no number, which is refused here with the negatives. The upper
    // bound keeps the later cast to uint16_t exact.
    if (argc != 3 || !parseSide(argv[1], &side) || thickness <= 0 || thickness > 1000) {
        std::fprintf(stderr, "usage: e2e-dock-panel left|right|top|bottom THICKNESS\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for rather
    // than tested as null.
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "e2e-dock-panel: no display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const Strip strip = stripFor(side, static_cast<uint16_t>(thickness), screen->width_in_pixels,
                                 screen->height_in_pixels);

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t background = screen->white_pixel;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, strip.x, strip.y,
                      strip.width, strip.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    // The type and struts are set before the window is mapped, so that the window manager finds
    // them when it first takes the window on.
    const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    setCardinals(connection, window, "_NET_WM_STRUT_PARTIAL", strip.strut.data(), 12);
    // The older property takes just the four thicknesses, the first four values of the same array,
    // for window managers that do not read the partial one.
    setCardinals(connection, window, "_NET_WM_STRUT", strip.strut.data(), 4);
    xcb_map_window(connection, window);
    // xcb buffers requests; this sends them to the server before the line is printed.
    xcb_flush(connection);
    std::printf("mapped\n");
    // Output to a pipe is held back until the buffer fills, and the loop below keeps the process
    // from exiting, so without this a waiting parent would not get the line.
    std::fflush(stdout);

    // Blocks to keep the connection, and with it the window, alive. A null event means the
    // connection broke, which ends the loop.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
