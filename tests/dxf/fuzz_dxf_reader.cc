// libFuzzer target for the DXF reader (built by tests/dxf/run_fuzz.sh with clang,
// outside the normal build). Any input may only end in a DxfError.
#include "dxf/dxf_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (dxf::ReadMode mode : {dxf::ReadMode::plain, dxf::ReadMode::recover}) {
        try {
            const dxf::Document d = dxf::read_bytes(bytes, mode);
            for (const auto& e : d.entities) {
                (void)e.raw_groups();
                if (e.type == "INSERT") {
                    try {
                        (void)d.expand_insert(e);
                    } catch (const dxf::DxfError&) {
                    }
                }
            }
            for (const auto& lt : d.linetypes) (void)dxf::dash_layout(lt.pattern, 100.0, 1.0);
        } catch (const dxf::DxfError&) {
        }
    }
    return 0;
}
