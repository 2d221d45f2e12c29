#pragma once
// A box blur for small 32-bit images (the glow behind marked module tabs).

class QImage;

// Blurs the image in place: passes times along every row, then passes
// times along every column, each pixel becoming per channel (alpha, red,
// green, blue) the integer mean of the 2 * radius + 1 samples centred on
// it, the edge pixels repeated beyond the edges. Nothing for radius <= 0,
// passes <= 0 or an empty image. The image is converted to
// Format_ARGB32 first when it has another format.
void FastBlur(QImage& image, int radius, int passes);
