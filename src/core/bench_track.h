// What the step benchmarks share: a scratch home directory (removed at exit), the defaults,
// the shipped tracks scanned, one chosen and the physics world made, once per process.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "bike/bike.h"
#include "core/race_reset.h"
#include "core/startup.h"
#include "files/data.h"
#include "settings/settings.h"
#include "track/track.h"

// 1 when the shipped track is chosen and the world made; later calls answer the first.
inline int bench_track_prepare(const char *track) {
    static int ready = [track] {
        static char home[] = "/tmp/rutmoor-bench-XXXXXX";
        if (!mkdtemp(home))
            return 0;
        setenv("XDG_DATA_HOME", home, 1);
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
        });
        data_reset();
        startup_defaults(&startup);
        settings_reset();
        if (!tracks_scan())
            return 0;
        const TrackList *list = track_list();
        choice_init(&startup.track_choice, "Track", list->descs, list->count, 0);
        race_modes_init();
        return race_select_track(track) && physics_init() ? 1 : 0;
    }();
    return ready;
}
