// Synthesised engine recordings: per engine class a sound table of combustion cycles by rpm
// and load, each cell a raw 16-bit sample file of several consecutive cycles rendered for
// the firing period at its row's rpm. A cycle is built from what makes an engine heard: the
// pressure pulse as the exhaust port or valve opens (larger and sharper with load), the
// ringing of header and expansion chamber at their own frequencies, intake rush, piston and
// (on four-strokes) valve-train clatter, and cycle-to-cycle variation. Off the throttle a
// two-stroke fires unevenly and a four-stroke pops on the overrun: the closed-throttle cells
// hold such cycles and their remap lists play them irregularly.
#include "sounds.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gen.h"
#include "noise.h"

namespace {

constexpr double RATE = 44100.0;
constexpr double PI = 3.14159265358979323846;

struct Mode {
    double hz;        // resonance of the pipe
    double level;     // share of the pulse that rings in it
    double decay;     // seconds to fall by e
};

struct EngineVoiceModel {
    const char *engine_class;
    int four_stroke;
    double idle_rpm, limit_rpm;   // rows run from below the idle floor past the limiter
    double pulse_seconds;         // rise time of the exhaust pulse at part load
    double pulse_level;           // peak of the full-load pulse before normalising
    Mode modes[4];                // header and chamber ringing
    double intake_hz;             // centre of the intake rush
    double intake_level;
    double mechanical_hz;         // piston slap and valve clatter ring
    double mechanical_level;
    double variation;             // cycle-to-cycle spread of pulse size
    uint32_t seed;
};

// Expansion chambers ring high and long (the two-stroke's crackle and buzz); four-stroke
// headers are longer and damp faster, and the 450's big bore gives the slowest, widest pulse.
const EngineVoiceModel MODELS[] = {
    {"50", 0, 1800, 13500, 0.00025, 0.8,
     {{520, 0.55, 0.004}, {1350, 0.35, 0.003}, {2700, 0.2, 0.0018}, {4300, 0.1, 0.001}},
     1900, 0.05, 3600, 0.03, 0.10, 50},
    {"125", 0, 1400, 13000, 0.0003, 1.0,
     {{340, 0.6, 0.006}, {900, 0.45, 0.004}, {1850, 0.25, 0.0025}, {3300, 0.12, 0.0012}},
     1600, 0.05, 3200, 0.03, 0.12, 125},
    {"250", 0, 1200, 10500, 0.0004, 1.0,
     {{250, 0.65, 0.007}, {700, 0.45, 0.0045}, {1450, 0.25, 0.003}, {2800, 0.1, 0.0014}},
     1300, 0.05, 2900, 0.03, 0.14, 250},
    {"250f", 1, 1100, 14000, 0.0005, 1.0,
     {{190, 0.5, 0.004}, {560, 0.35, 0.0028}, {1300, 0.2, 0.0018}, {2500, 0.1, 0.001}},
     1100, 0.03, 3500, 0.02, 0.10, 2501},
    {"450f", 1, 900, 12000, 0.0012, 1.0,
     {{115, 0.35, 0.005}, {360, 0.35, 0.0035}, {850, 0.2, 0.0022}, {1900, 0.08, 0.0012}},
     900, 0.03, 3000, 0.02, 0.12, 4501},
};

const float LOADS[] = {0.0f, 0.5f, 1.0f};
constexpr int LOAD_COLUMNS = 3;
constexpr int CYCLES = 4;              // per cell
constexpr double ROW_RATIO = 1.07;      // rows 7 % apart: a blend never smears the pipe's notes

// Index into a circular buffer of n samples.
size_t wrap(int i, int n)
{
    return size_t(((i % n) + n) % n);
}

// One resonator (two-pole band pass) over white noise: a rush around hz.
struct Resonator {
    double a1, a2, gain, y1, y2;
};

Resonator resonator(double hz, double q)
{
    double r = std::exp(-PI * hz / q / RATE);
    Resonator res = {2 * r * std::cos(2 * PI * hz / RATE), -r * r, 1 - r, 0, 0};
    return res;
}

double resonator_step(Resonator *r, double x)
{
    double y = r->gain * x + r->a1 * r->y1 + r->a2 * r->y2;
    r->y2 = r->y1;
    r->y1 = y;
    return y;
}

// Adds a damped sinusoid starting at sample start (wrapping round the buffer).
void add_ring(std::vector<double> &out, double start, double hz, double level, double decay,
              double phase)
{
    int n = int(out.size());
    int length = int(decay * 6 * RATE);
    if (length > n)
        length = n;
    int first = int(std::ceil(start));
    for (int i = 0; i < length; i++) {
        double t = (first + i - start) / RATE;
        out[wrap(first + i, n)] += level * std::exp(-t / decay) * std::sin(2 * PI * hz * t + phase);
    }
}

// The exhaust pulse: a fast rise and a slower fall, then the chamber's suction wave.
void add_pulse(std::vector<double> &out, double start, double rise, double level)
{
    int n = int(out.size());
    int length = int(rise * 40 * RATE);
    if (length > n)
        length = n;
    int first = int(std::ceil(start));
    for (int i = 0; i < length; i++) {
        double t = (first + i - start) / RATE;
        double x = t / rise;
        double suction = (t - 4 * rise) / (3 * rise);
        double v = x * std::exp(1 - x) - (suction > 0 ? 0.45 * suction * std::exp(1 - suction) : 0);
        out[wrap(first + i, n)] += level * v;
    }
}

// A burst of band-passed noise between two sample times (a window of sin^2).
void add_rush(std::vector<double> &out, double start, double length, double hz, double level,
              NoiseRandom *random)
{
    int n = int(out.size());
    Resonator r = resonator(hz, 3);
    int first = int(std::ceil(start));
    for (int i = 0; i < int(length); i++) {
        double w = std::sin(PI * i / length);
        double v = resonator_step(&r, noise_range(random, -1, 1));
        out[wrap(first + i, n)] += level * 6 * w * w * v;
    }
}

enum CycleKind { CYCLE_FIRING, CYCLE_WEAK, CYCLE_MISFIRE, CYCLE_POP };

// Renders one cycle of the given kind starting at sample start of the circular buffer.
void render_cycle(std::vector<double> &out, const EngineVoiceModel &m, double start,
                  double period, double load, CycleKind kind, NoiseRandom *random)
{
    double spread = 1 + m.variation * noise_range(random, -1, 1);
    double size = m.pulse_level * (0.22 + 0.78 * load) * spread;
    double rise = m.pulse_seconds * (1.4 - 0.7 * load);
    if (kind == CYCLE_WEAK)
        size *= 0.45;
    if (kind == CYCLE_MISFIRE)
        size *= 0.15;
    double jitter = period * 0.003 * noise_range(random, -1, 1);
    double at = start + jitter;
    add_pulse(out, at, rise, size);
    // The pulse strikes the pipe's modes in the same phase every time; how hard varies.
    for (const Mode &mode : m.modes) {
        double level = size * mode.level * (0.94 + 0.12 * noise_uniform(random));
        add_ring(out, at + rise * RATE, mode.hz * (1 + 0.004 * noise_range(random, -1, 1)), level,
                 mode.decay * (0.8 + 0.6 * load), 0.5);
    }
    // Intake: the two-stroke's crankcase breathes through the second half of its turn, the
    // four-stroke draws through its second stroke of four.
    double intake_at = start + period * (m.four_stroke ? 0.25 : 0.5);
    double intake_length = period * (m.four_stroke ? 0.25 : 0.4);
    add_rush(out, intake_at, intake_length, m.intake_hz, m.intake_level * (0.3 + 0.7 * load), random);
    // Piston slap at each top dead centre; valve clatter at the four valve events.
    int revolutions = m.four_stroke ? 2 : 1;
    for (int k = 0; k < revolutions; k++)
        add_ring(out, start + period * (k + 0.98) / revolutions, m.mechanical_hz,
                 m.mechanical_level, 0.0006, 0);
    if (m.four_stroke) {
        const double VALVES[] = {0.02, 0.37, 0.52, 0.93};
        for (double v : VALVES)
            add_ring(out, start + period * v, m.mechanical_hz * 1.3, m.mechanical_level * 0.7,
                     0.0004, 0);
    }
    if (kind == CYCLE_POP) {
        // Unburnt mixture lighting in the hot pipe: a sharp bang late in the cycle.
        double pop_at = start + period * noise_range(random, 0.35, 0.7);
        add_pulse(out, pop_at, 0.00015, m.pulse_level * 0.9);
        add_ring(out, pop_at, m.modes[2].hz, m.pulse_level * 0.3, 0.002, 0);
        add_rush(out, pop_at, 0.004 * RATE, 2500, 0.08, random);
    }
}

// Which kind each of the cell's cycles is, and the remap list that orders them.
void cell_plan(const EngineVoiceModel &m, double rpm, int column, CycleKind kinds[CYCLES],
               std::string *remap)
{
    for (int i = 0; i < CYCLES; i++)
        kinds[i] = CYCLE_FIRING;
    remap->clear();
    if (column != 0)
        return;
    if (m.four_stroke) {
        // The pipe pops on the overrun from high revs, never at a steady idle.
        if (rpm < 2.5 * m.idle_rpm)
            return;
        kinds[3] = CYCLE_POP;
        *remap = "0 1 2 0 1 2 0 1 2 1 0 2 0 3 1 2 0 1 2 0 2 1 0 1 2 0 1 0 2 3 ";
    } else {
        kinds[1] = CYCLE_WEAK;
        kinds[2] = CYCLE_MISFIRE;
        *remap = "0 3 1 0 0 3 2 0 1 3 0 0 1 3 0 2 3 0 1 0 3 0 0 1 ";
    }
}

void write_class(const EngineVoiceModel &m)
{
    double firings_per_rev = m.four_stroke ? 0.5 : 1.0;
    double first = std::floor(m.idle_rpm * 0.8 / 50) * 50;
    double last = m.limit_rpm + 1500;
    std::vector<double> rows;
    for (double rpm = first; rpm < last * ROW_RATIO; rpm *= ROW_RATIO)
        rows.push_back(std::round(rpm / 10) * 10);

    // Render every cell, then scale the class as a whole: load and rpm keep their loudness.
    struct Cell {
        std::vector<double> wave;
        std::string remap;
    };
    std::vector<Cell> cells;
    double peak = 0;
    for (size_t r = 0; r < rows.size(); r++) {
        double period = RATE * 60.0 / (rows[r] * firings_per_rev);
        int length = int(std::lround(period * CYCLES));
        for (int c = 0; c < LOAD_COLUMNS; c++) {
            NoiseRandom random;
            noise_seed(&random, m.seed * 1000003u + uint32_t(r) * 97u + uint32_t(c));
            Cell cell;
            cell.wave.assign(size_t(length), 0.0);
            CycleKind kinds[CYCLES];
            cell_plan(m, rows[r], c, kinds, &cell.remap);
            for (int k = 0; k < CYCLES; k++)
                render_cycle(cell.wave, m, k * period, period, LOADS[c], kinds[k], &random);
            // A gentle low pass keeps the energy well below what the mixer folds back.
            double y = 0;
            for (int pass = 0; pass < 2; pass++)
                for (double &v : cell.wave) {
                    y += 0.55 * (v - y);
                    if (pass)
                        v = y;
                }
            double mean = 0;
            for (double v : cell.wave)
                mean += v;
            mean /= double(length);
            for (double &v : cell.wave) {
                v -= mean;
                peak = std::fmax(peak, std::fabs(v));
            }
            cells.push_back(cell);
        }
    }
    // Loud enough for 8-bit output, with headroom for the pipe's echoes at its resonance.
    double scale = 0.75 / peak;
    std::string table = gen_format("SOUNDTABLE %d %d\n", int(rows.size()), LOAD_COLUMNS);
    for (double rpm : rows)
        table += gen_format("%g ", rpm);
    table += "\n";
    for (float load : LOADS)
        table += gen_format("%g ", double(load));
    table += "\n";
    for (size_t r = 0; r < rows.size(); r++) {
        for (int c = 0; c < LOAD_COLUMNS; c++) {
            const Cell &cell = cells[r * LOAD_COLUMNS + size_t(c)];
            std::string name = gen_format("sounds/%s/r%05d_l%d.raw", m.engine_class, int(rows[r]), c);
            std::vector<uint8_t> bytes;
            for (double v : cell.wave) {
                long s = std::lround(v * scale * 32768.0);
                s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
                bytes.push_back(uint8_t(s & 255));
                bytes.push_back(uint8_t((s >> 8) & 255));
            }
            gen_write(name.c_str(), bytes.data(), bytes.size());
            table += cell.remap + gen_format("-1 %d @%s\n", CYCLES, name.c_str());
        }
    }
    gen_write_text(gen_format("sounds/%s.soundtable", m.engine_class).c_str(), table);
}

}  // namespace

const char *sound_table_name(const char *engine_class)
{
    static std::string names[5];
    for (size_t i = 0; i < sizeof MODELS / sizeof MODELS[0]; i++) {
        if (!strcmp(MODELS[i].engine_class, engine_class)) {
            names[i] = gen_format("@sounds/%s.soundtable", engine_class);
            return names[i].c_str();
        }
    }
    return nullptr;
}

void sound_tables_write_all()
{
    for (const EngineVoiceModel &m : MODELS)
        write_class(m);
}
