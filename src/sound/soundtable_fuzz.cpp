// Sound tables from arbitrary input that carries its own sample files: the table text up to
// the first line "--", then sample files separated by lines "==". A sample file name picks
// one of them by the sum of its bytes, so files of every length are tried. What loads is
// played for a second with rpm and torque out of range.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/fuzz_local.h"
#include "sound/engine_sound.h"
#include "sound/sound_fuzz_local.h"
#include "sound/soundtable.h"

namespace {

struct FuzzSamples {
    std::vector<std::string> files;
    std::vector<float *> decoded;
};

const float *fuzz_read(void *context, const char *name, int *count) {
    FuzzSamples *s = static_cast<FuzzSamples *>(context);
    if (s->files.empty() || !strcmp(name, "@missing"))
        return nullptr;
    unsigned sum = 0;
    for (const char *p = name; *p; p++) sum += uint8_t(*p);
    const std::string &bytes = s->files[sum % s->files.size()];
    float *data = soundtable_samples_decode(reinterpret_cast<const uint8_t *>(bytes.data()),
                                            bytes.size(), count);
    s->decoded.push_back(data);
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_scratch_dir();
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t split = input.find("\n--\n");
    std::string text = input.substr(0, split);
    FuzzSamples samples;
    if (split != std::string::npos) {
        std::string rest = input.substr(split + 4);
        size_t at = 0;
        for (;;) {
            size_t next = rest.find("\n==\n", at);
            samples.files.push_back(rest.substr(at, next == std::string::npos ? next : next - at));
            if (next == std::string::npos)
                break;
            at = next + 4;
        }
    }
    SampleSource source = {fuzz_read, &samples};
    SoundTable *table = soundtable_parse("@fuzz.table", text.data(), text.size(), &source);
    if (table) {
        EngineSound *e = engine_sound_create(nullptr, "125", nullptr);
        e->desc.table = table;
        fuzz_synthesise_second(e);
        engine_sound_free(e);
        soundtable_free(table);
    }
    for (float *d : samples.decoded) free(d);
    return 0;
}
