// Entry of the module that holds the browser engine's page and the Office
// document view (see preview_engines.h).
#include "browse/preview/office_preview.h"
#include "browse/preview/web_preview.h"

namespace {

keepora::PageEngine* MakePage(QWidget* parent, keepora::PageEngine::Hooks hooks)
{
    return new keepora::WebPreview(parent, std::move(hooks));
}

keepora::DocumentEngine* MakeDocument(QWidget* parent, keepora::DocumentEngine::Hooks hooks)
{
    return new keepora::OfficePreview(parent, std::move(hooks));
}

const keepora::PreviewEngines kEngines{keepora::kPreviewEnginesVersion, MakePage, MakeDocument};

} // namespace

extern "C" Q_DECL_EXPORT const keepora::PreviewEngines* keepora_preview_engines()
{
    return &kEngines;
}
