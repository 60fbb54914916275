#pragma once
// Whether an object is on screen: any renderer of the object or of its children seen by a camera in
// the last drawn frame. The render side installs the query (SetQuery) so that the animation
// components can skip work for objects nobody sees without depending on the renderer. Without a
// query (nothing is drawn) every object counts as visible.
namespace engine {

class GameObject;

class RendererVisibility {
public:
    using Query = bool (*)(const GameObject& root);
    static void SetQuery(Query query);
    static bool AnyVisible(const GameObject& root);
};

}  // namespace engine
