// Whatever answers "GET /api/v2/" at the television's address: the HTTP answer and the
// device description in it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tv/device/rest_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    easelry::tv::device_info_from_answer(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
