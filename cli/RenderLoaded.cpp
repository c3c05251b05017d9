#include "Render.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace quorin {

namespace {

namespace fs = std::filesystem;

using TRender = TBitmap* (*)(const TGraphic&);

// The drawing module, loaded once: from the library folder beside an
// installed quorin's, else from quorin's own folder, as in the build tree.
TRender LoadRenderer()
{
    std::error_code error;
    const fs::path own = fs::read_symlink("/proc/self/exe", error).parent_path();
    std::string failures;
    for (const fs::path& place : {own / QUORIN_RENDERER_FROM_BIN / QUORIN_RENDERER_FILE, own / QUORIN_RENDERER_FILE}) {
        if (void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void* entry = ::dlsym(module, "QuorinRenderToBitmap"))
                return reinterpret_cast<TRender>(entry);
        }
        failures += std::string("\n  ") + ::dlerror();
    }
    std::cerr << "Cannot load the metafile renderer:" << failures << "\n";
    return nullptr;
}

} // namespace

std::unique_ptr<TBitmap> RenderToBitmap(const TGraphic& graphic)
{
    static const TRender render = LoadRenderer();
    return render ? std::unique_ptr<TBitmap>(render(graphic)) : nullptr;
}

} // namespace quorin
