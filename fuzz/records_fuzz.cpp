// Record files of the data folder, as a user's editor or a damaged disk may leave them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/utf8.h"
#include "data/json_reader.h"
#include "data/ownership.h"
#include "data/settings.h"
#include "data/state.h"
#include "library/collections/manifest.h"

using namespace easelry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the record, the rest is the file's text.
    const int kind = data[0] % 5;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    strip_utf8_bom(text);
    try {
        switch (kind) {
            case 0: {
                // As the program loads settings: a value that does not read is passed over.
                data::FieldFaults faults;
                data::json::parse_record(text, [&](data::json::Reader& r) { return data::read_settings(r, &faults); });
                break;
            }
            case 1:
                data::json::parse_record(text, [](data::json::Reader& r) { return data::read_ownership(r); });
                break;
            case 2: data::json::parse_record(text, [](data::json::Reader& r) { return data::read_state(r); }); break;
            case 3:
                data::json::parse_record(text, [](data::json::Reader& r) { return library::read_manifest(r); });
                break;
            default: data::json::parse_record(text, [](data::json::Reader& r) { return r.read_any(); }); break;
        }
    } catch (const data::json::ReadError&) {}
    return 0;
}
