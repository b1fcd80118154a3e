// The audio output: SDL's default audio device played by our own mixer, which its callback
// thread runs in fragments of 1/64 s (a part-used fragment carries over to the next call).
// Options: "waveout" (on) selects it, "dsnd" is read and ignored, "sound-rate" (22050 Hz),
// "sound-channels" (16 voices heard at once), "sound-mixahead" (125 ms: the device buffer
// holds about that many 1/64 s fragments, 1 .. 32). Needs no window.
#pragma once

struct Mixer;

// Opens the output and returns the mixer its voices are created on; null when the option is
// off or the device is missing or fails (one log line with SDL's reason: the game runs on
// silent). Opening twice logs "Audio already open" and returns the open mixer.
Mixer *audio_out_open();
// Stops the device and frees the mixer with every voice on it ("Closing audio"); closing
// when not open logs "Can't close audio, not open". Free or forget the voices first.
void audio_out_close();
// The open output's mixer, or null.
Mixer *audio_out_mixer();
// Once per frame: a device that has not asked for sound for about a second (stalled or
// unplugged) logs "Audio thread: Timeout on fragment %d" and is opened again with the same
// mixer, so every voice is kept; when that fails the game goes on silent.
void audio_out_update();
// Fragments mixed since opening (the device's progress).
int audio_out_fragments();
// The fragments of 1/64 s the device buffer holds, 1 .. 32 (0 when not open).
int audio_out_mixahead();
