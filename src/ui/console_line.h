// The chat line's commands: a line starting with "/" or "\" is a command for settings and
// tools that have no menu (track information, render statistics, spying, demo naming,
// camera keyframes, setup files, display toggles); any other line is chat for the server.
// Every reply is a console message.
#pragma once

// What the commands reach outside the headless libraries; the game registers them. Every
// member may be null (the command then replies as when there is nothing to act on).
struct ConsoleHooks {
    // Aims the camera view's camera (radians) and stops its turning; 0 without a viewed bike.
    int (*camangle)(float yaw, float pitch);
    // Tunes the viewed bike's exhaust resonance; 0 without a viewed bike.
    int (*pipe)(const float values[5], int given);
    // The frame-time histogram's eight counters, cleared after reading.
    void (*fpshist)(long counts[8]);
    // The free camera: position (feet), yaw and pitch (radians).
    void (*free_camera)(float pos[3], float *yaw, float *pitch);
    // Offers a file to the server.
    void (*sendfile)(const char *name);
    // Queues a chat message for the server (text already cut to 466 bytes).
    void (*chat)(const char *text);
};
void console_set_hooks(const ConsoleHooks *hooks);   // null for none

enum {
    CHAT_SEND_BYTES = 466,         // chat bytes one message carries
};

// Render statistics: six counts the renderer fills every frame and their maxima since the
// display was switched on.
enum {
    STAT_GROUND, STAT_MODEL, STAT_BILLBOARDS, STAT_DECALS, STAT_TEXTURES, STAT_SHADERS,
    STAT_COUNT,
};
struct RenderStats {
    int on;                        // the overlay shows them
    int current[STAT_COUNT];
    int maximum[STAT_COUNT];
};
extern RenderStats render_stats;

// Handles one line of the chat line: 1 when handled, 0 when refused (an unknown command, or
// chat within 2 s of game clock of the last; the text then stays in the line).
int console_line(const char *text);

// Forgets the last chat time (a new game, a test).
void console_line_reset();
