// Builds the standings table over series made from arbitrary bytes: any count of robots and
// events, any points and positions, any number of completed events.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "race/series.h"
#include "ui/standings_table.h"

// Static because the rows' cells take about 330 KB, too much for the stack.
static StandingsTable g_table;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4)
        return 0;
    size_t at = 0;
    // Returns 0 once the input runs out, so short inputs still give a full series.
    auto next = [&]() { return at < size ? data[at++] : 0; };
    Series series = {};
    series.title = "Fuzz Series";
    series.robots = next() % 160;
    series.event_count = next() % 80;
    // Ranges over -8 .. 247, reaching negative counts and counts past event_count.
    series.completed = int(next()) - 8;
    int participants = series.robots + 1;
    std::vector<int> robots(size_t(participants), 0);
    for (int &r : robots)
        r = next();
    series.robot = robots.data();
    std::vector<SeriesEvent> events(size_t(series.event_count) + 1);
    std::vector<std::vector<int>> positions(events.size());
    for (size_t e = 0; e < events.size(); e++) {
        SeriesEvent &event = events[e];
        event.title = "Event";
        for (int &p : event.points)
            p = next() % 4 == 0 ? 0 : next();
        positions[e].resize(size_t(participants));
        for (int &p : positions[e])
            p = int(next()) % (participants + 2) - 1;
        event.position = positions[e].data();
    }
    series.events = events.data();
    standings_table_build(&series, "7", &g_table);
    // At most 160 participants, so every one must get a row.
    if (g_table.rows != participants || g_table.meetings > STANDINGS_MAX_MEETINGS)
        abort();
    // Totals must never rise down the standing order.
    for (int i = 0; i + 1 < g_table.rows; i++)
        if (g_table.row[g_table.order[i]].total < g_table.row[g_table.order[i + 1]].total)
            abort();
    return 0;
}
