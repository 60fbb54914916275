/*
 * Forwards visibility questions to one installed function pointer; a later SetQuery replaces the
 * earlier one.
 */
#include "engine/core/visibility.h"

namespace engine {

namespace {
RendererVisibility::Query g_query = nullptr;
}

void RendererVisibility::SetQuery(Query query) { g_query = query; }

bool RendererVisibility::AnyVisible(const GameObject& root) { return !g_query || g_query(root); }

}  // namespace engine
