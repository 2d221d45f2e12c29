/*
 * Blurs an image with running sums in place of adding up each window anew. FastBlur hands first
 * the rows, then the columns to BlurLine, which reaches pixels through an accessor and so serves
 * both; the two buffers are reused from line to line.
 */
#include "qvFastBlur.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Blurs count samples read and written through at(k), running sums over
// the line extended by radius + 1 clamped samples at each end.
template <typename At>
void BlurLine(int count, int radius, At at, std::vector<std::array<qint64, 4>>& sums,
              std::vector<QRgb>& line)
{
    const int span = 2 * radius + 1;
    line.resize(size_t(count));
    for (int k = 0; k < count; ++k)
        line[size_t(k)] = *at(k);
    // sums[x] is the total of the first x extended samples, so the window of pixel j is sums[j +
    // span] - sums[j]. With radius 1 and samples 10, 20, 60 the sums are 0, 10, 20, 40, 100, 160,
    // and pixel 0 becomes 40 / 3 = 13.
    sums.assign(size_t(count + 2 * radius + 1), {0, 0, 0, 0});
    for (int x = 1; x <= count + 2 * radius; ++x) {
        const QRgb p = line[size_t(std::clamp(x - radius - 1, 0, count - 1))];
        const auto& prev = sums[size_t(x - 1)];
        sums[size_t(x)] = {prev[0] + qAlpha(p), prev[1] + qRed(p), prev[2] + qGreen(p), prev[3] + qBlue(p)};
    }
    // The sums are complete before the first write, so the line can be overwritten in place.
    for (int j = 0; j < count; ++j) {
        const auto& hi = sums[size_t(j + span)];
        const auto& lo = sums[size_t(j)];
        *at(j) = qRgba(int((hi[1] - lo[1]) / span), int((hi[2] - lo[2]) / span), int((hi[3] - lo[3]) / span),
                       int((hi[0] - lo[0]) / span));
    }
}

}  // namespace

void FastBlur(QImage& image, int radius, int passes)
{
    if (radius <= 0 || passes <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    std::vector<std::array<qint64, 4>> sums;
    std::vector<QRgb> line;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int p = 0; p < passes; ++p)
            BlurLine(w, radius, [row](int k) { return row + k; }, sums, line);
    }
    for (int x = 0; x < w; ++x)
        for (int p = 0; p < passes; ++p)
            BlurLine(h, radius, [&image, x](int k) { return reinterpret_cast<QRgb*>(image.scanLine(k)) + x; },
                     sums, line);
}
