#!/usr/bin/env bash
# Rides each engine class headless through a script that accelerates through the gears,
# pulls the clutch, brakes and idles, records what the engine sounds like and measures it:
# per class a WAV, a spectrogram PNG with the expected firing frequency drawn over it in red
# and the measured pitch in green, a pitch track (CSV: time, rpm, expected Hz, measured Hz),
# and a summary of expected against measured Hz at idle and the limiter (and 4000 and 8000 rpm
# where the ride holds them), with the share of clipped samples; then the same measurement at
# steady idle, 4000, 8000 rpm and the limiter for every class from the shipped-sound test.
#   scripts/engine-sounds.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
out="${2:-$build/engine-sounds}"
mkdir -p "$out" && out="$(cd "$out" && pwd)"
sim="$build/bin/rutmoor-sim"
# The system interpreter has the Debian numpy package.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
mkdir -p "$out"
if [ ! -x "$sim" ]; then
  echo "engine-sounds: no $sim (build rutmoor-sim and game_data first)" >&2
  exit 1
fi

# Two seconds of clutch-in idle, full throttle through the gears, the clutch pulled and both
# brakes on, then 5 s of idle.
cat > "$out/ride.txt" <<'EOF'
0 throttle=0 clutch=1
2 throttle=1
4 shift=1
6.5 shift=1
9 shift=1
11.5 shift=1
14 throttle=0 clutch=0
15 front_brake=1 rear_brake=1
18 front_brake=0 rear_brake=0
23 end
EOF

# bike, engine class, minimum rpm of its description, firings per revolution
classes=(
  "rs50yz 50 1800 1"
  "yz125 125 1400 1"
  "yz250(2012) 250 1200 1"
  "yz250f(2013) 250f 1100 0.5"
  "crf450(2013) 450f 900 0.5"
)

for c in "${classes[@]}"; do
  read -r bike cls minrpm firings <<< "$c"
  name="${bike//[()]/_}"
  (cd "$build/bin" && "$sim" --ride "$out/ride.txt" --track rabbithill --bike "$bike" \
      --trace-every 4 --record-audio "$out/$name.wav") > "$out/$name.trace.csv"
  "$python" - "$out/$name" "$minrpm" "$firings" "$cls" <<'PY'
import struct, sys, zlib
import numpy as np

stem, minrpm, firings, cls = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
raw = open(stem + ".wav", "rb").read()
rate = struct.unpack("<I", raw[24:28])[0]
x = np.frombuffer(raw[44:], dtype="<i2").astype(np.float64) / 32768.0
clipped = np.mean(np.abs(x) >= 127.0 / 128.0)

trace = np.genfromtxt(stem + ".trace.csv", delimiter=",", names=True)
AHEAD = 0.1    # the synthesis runs this far ahead of what is heard
def expected_at(t):
    rpm = np.interp(t - AHEAD, trace["t"], trace["rpm"])
    return rpm, np.maximum(minrpm, rpm) * firings / 60.0

# The mean firing frequency of each 0.5 s window: the first autocorrelation peak of the
# signal smoothed over 2 ms (at 11040 Hz; the smoothing forgives the uneven idle) that reaches
# 70 % of the highest, between 5 Hz and 1.5 times the limiter's firing frequency.
d = 8
y = x[: len(x) // d * d].reshape(-1, d).mean(axis=1)
fs = rate / d
k = int(0.002 * fs)
y = np.convolve(y, np.ones(k) / k, mode="same")
win = int(0.5 * fs)
hop = int(0.05 * fs)
fmax = np.max(trace["rpm"]) * firings / 60 * 1.5
lo, hi = int(fs / fmax), int(fs / 5) + 2
def pitch(seg):
    e = seg - seg.mean()
    n = len(e)
    size = 1 << int(np.ceil(np.log2(2 * n)))
    f = np.fft.rfft(e, size)
    ac = np.fft.irfft(f * np.conj(f), size)[: hi + 2] / (n - np.arange(hi + 2))
    best = np.max(ac[lo:hi])
    for lag in range(lo, hi):
        p, q, r = ac[lag - 1], ac[lag], ac[lag + 1]
        if q >= p and q > r and q >= 0.7 * best:
            den = p - 2 * q + r
            return fs / (lag + (0.5 * (p - r) / den if den < 0 else 0)), q / ac[0]
    return 0.0, 0.0

rows = []
for start in range(0, len(y) - win, hop):
    t = (start + win / 2) / fs
    rpm, want = expected_at(t)
    hz, clarity = pitch(y[start : start + win])
    rows.append((t, rpm, want, hz, clarity))
rows = np.array(rows)
with open(stem + ".pitch.csv", "w") as f:
    f.write("t,rpm,expected_hz,measured_hz,periodicity\n")
    for r in rows:
        f.write("%.3f,%.0f,%.2f,%.2f,%.3f\n" % tuple(r))

# The summary: windows where the rpm stays within 2 % for the whole window.
def steady(t):
    ts = np.linspace(t - 0.25 - AHEAD, t + 0.25 - AHEAD, 11)
    r = np.interp(ts, trace["t"], trace["rpm"])
    return np.max(r) - np.min(r) <= 0.02 * max(np.mean(r), minrpm)
lines = []
limiter = np.max(trace["rpm"])
for label, target in (("idle", 0.0), ("4000", 4000.0), ("8000", 8000.0), ("limiter", limiter)):
    if label == "idle":
        pick = [r for r in rows if r[0] > 19.5 and steady(r[0])]
    else:
        pick = [r for r in rows if abs(r[1] - target) < 0.04 * target and steady(r[0])]
    if not pick:
        lines.append("%s %-8s no steady window" % (cls, label))
        continue
    want = np.median([r[2] for r in pick])
    got = np.median([r[3] for r in pick])
    lines.append("%s %-8s rpm %6.0f expected %7.2f Hz measured %7.2f Hz (%+.1f %%, %d windows)"
                 % (cls, label, np.median([r[1] for r in pick]), want, got, 100 * (got / want - 1), len(pick)))
lines.append("%s clipped samples %.4f %%" % (cls, 100 * clipped))
open(stem + ".summary.txt", "w").write("\n".join(lines) + "\n")
print("\n".join(lines))

# Spectrogram 0 .. 2 kHz (log magnitude), expected firing frequency in red, measured pitch
# in green.
fmax = 2000.0
nfft = 4096
hop2 = int(0.02 * rate)
z = x[:: 4]
fs2 = rate / 4
hop2 = int(0.02 * fs2)
frames = [z[i : i + nfft] * np.hanning(nfft) for i in range(0, len(z) - nfft, hop2)]
spec = np.abs(np.fft.rfft(np.array(frames), axis=1))
bins = int(fmax / (fs2 / nfft))
img = 20 * np.log10(spec[:, :bins].T + 1e-7)
img = np.clip((img - (img.max() - 70)) / 70, 0, 1)
h, w = 400, img.shape[1]
rowsel = (np.arange(h) * bins / h).astype(int)
pic = img[rowsel[::-1], :]
rgb = np.stack([pic * 255, pic * 230, pic * 255 * 0.6 + 40 * (1 - pic)], axis=2).astype(np.uint8)
for col in range(w):
    t = (col * hop2 + nfft / 2) / fs2
    _, want = expected_at(t)
    yy = h - 1 - int(want / fmax * h)
    if 0 <= yy < h:
        rgb[yy, col] = (255, 0, 0)
    k = int(round(t / (hop / fs)))
    if 0 <= k < len(rows):
        yy = h - 1 - int(rows[k][3] / fmax * h)
        if 0 <= yy < h:
            rgb[yy, col] = (0, 255, 0)
def png(path, a):
    hh, ww, _ = a.shape
    rawrows = b"".join(b"\x00" + a[r].tobytes() for r in range(hh))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", ww, hh, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rawrows, 9)) + chunk(b"IEND", b""))
png(stem + ".png", rgb)
PY
done
# The ride passes 4000 and 8000 rpm too quickly to hold a window: the shipped-sound test
# records every class at steady rpm and load and measures the same way.
if [ -x "$build/bin/sound_tests" ]; then
  (cd "$build/bin" && ./sound_tests --gtest_filter='ShippedSounds.Recordings*') |
    grep ' rpm ' | tee "$out/steady.txt"
fi
echo "engine-sounds: results in $out"
