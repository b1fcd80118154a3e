// Fuzzes the reading of the driver's texts: the input's first line is an extension name, the
// rest an extension list; the whole input is also read as a version.
#include <cstdint>
#include <cstring>
#include <string>

#include "render/gl_caps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t line = text.find('\n');
    const std::string name = text.substr(0, line);
    const std::string list = line == std::string::npos ? "" : text.substr(line + 1);
    const int listed = gl_extension_listed(list.c_str(), name.c_str());
    // Listed means found as a whole word.
    if (listed && strstr(list.c_str(), name.c_str()) == nullptr)
        __builtin_trap();
    int major = 0, minor = 0;
    if (!gl_version_parse(text.c_str(), &major, &minor) && (major || minor))
        __builtin_trap();
    return 0;
}
