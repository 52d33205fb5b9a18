#pragma once

#include <functional>
#include <optional>

namespace app::desktop {

// A launch that shows one panel with sample content instead of connecting.
enum class PreviewMode { Update, Join, Toast };

// The first preview variable that is set, in the order
// VALTRICE_PREVIEW_UPDATE, VALTRICE_PREVIEW_JOIN, VALTRICE_PREVIEW_TOAST.
// Example: JOIN set to "" and TOAST set to "1" gives Join.
std::optional<PreviewMode> preview_mode(const std::function<bool(const char*)>& is_set);
// The same with this process's environment: set means present, even empty.
std::optional<PreviewMode> preview_mode_from_environment();

}  // namespace app::desktop
