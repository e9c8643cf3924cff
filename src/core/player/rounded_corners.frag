#version 440
// Cuts the layer it is applied to to a rounded rectangle with a one-pixel
// soft edge. A clipping item only clips to its bounding box, so this is what
// keeps the picture inside the player's rounded corners.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 areaSize;
    float radius;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 half_ = areaSize * 0.5;
    vec2 q = abs(qt_TexCoord0 * areaSize - half_) - (half_ - vec2(radius));
    // Signed distance to the rounded outline, negative inside.
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - distance, 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * (coverage * qt_Opacity);
}
