#pragma once
// A rectangle in screen units: position of its corner and its size.
namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

}  // namespace engine
