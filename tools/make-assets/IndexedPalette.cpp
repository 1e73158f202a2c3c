/*
 * Counts the pixels of each colour, divides the colours into at most 256 boxes, averages each box
 * into a palette entry and maps each pixel to its nearest entry. Sorting keeps the result the same
 * from run to run although the counts come out of a hash. The colours stay distinct from the
 * counting onwards, and the splitting relies on that to know when to stop.
 */
#include "IndexedPalette.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <array>

namespace {

constexpr int kPaletteSize = 256;

struct Colour {
    std::array<int, 3> channel;  // red, green, blue
    qint64 count;
};

using Box = QList<Colour>;

int spread(const Box& box, int c) {
    const auto [low, high] = std::minmax_element(
        box.begin(), box.end(),
        [c](const Colour& a, const Colour& b) { return a.channel[c] < b.channel[c]; });
    return high->channel[c] - low->channel[c];
}

int widestChannel(const Box& box) {
    int widest = 0;
    for (int c = 1; c < 3; ++c) {
        if (spread(box, c) > spread(box, widest)) {
            widest = c;
        }
    }
    return widest;
}

// Splits at the pixel-weighted median of the widest channel.
std::pair<Box, Box> split(Box box) {
    const int c = widestChannel(box);
    std::sort(box.begin(), box.end(), [c](const Colour& a, const Colour& b) {
        // Equal values in the chosen channel fall back to the whole colour, so distinct colours
        // have just one possible order.
        return a.channel[c] != b.channel[c] ? a.channel[c] < b.channel[c] : a.channel < b.channel;
    });
    qint64 total = 0;
    for (const Colour& colour : box) {
        total += colour.count;
    }
    qint64 seen = 0;
    qsizetype cut = 1;
    // Both halves keep at least one colour, given a box of two or more. Counts 6, 2, 2 are cut
    // after the first, as 6 already reaches half of 10; counts 1, 1, 8 are cut after the second,
    // where the size limit ends the loop.
    while (cut < box.size() - 1 && (seen += box[cut - 1].count) < total / 2) {
        ++cut;
    }
    return {box.first(cut), box.sliced(cut)};
}

QList<Box> medianCut(Box all) {
    QList<Box> boxes = {std::move(all)};
    while (boxes.size() < kPaletteSize) {
        // The box whose colours spread furthest, weighted by how much it covers.
        qsizetype best = -1;
        qint64 bestScore = 0;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            if (boxes[i].size() < 2) {
                continue;
            }
            qint64 pixels = 0;
            for (const Colour& colour : boxes[i]) {
                pixels += colour.count;
            }
            const qint64 score = spread(boxes[i], widestChannel(boxes[i])) * pixels;
            if (score > bestScore) {
                best = i;
                bestScore = score;
            }
        }
        // Distinct colours differ in some channel, so a box of two or more scores above 0. No
        // candidate means that each box is down to one colour.
        if (best < 0) {
            break;
        }
        auto [low, high] = split(boxes.takeAt(best));
        boxes.append(std::move(low));
        boxes.append(std::move(high));
    }
    return boxes;
}

QRgb average(const Box& box) {
    std::array<qint64, 3> sum{};
    qint64 pixels = 0;
    for (const Colour& colour : box) {
        for (int c = 0; c < 3; ++c) {
            sum[c] += colour.channel[c] * colour.count;
        }
        pixels += colour.count;
    }
    // Adding half the divisor rounds to nearest: 10 and 11, one pixel each, give (21 + 1) / 2 =
    // 11.
    const auto mean = [&](int c) { return static_cast<int>((sum[c] + pixels / 2) / pixels); };
    return qRgb(mean(0), mean(1), mean(2));
}

int distance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

QImage toIndexed256(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            // RGB32 leaves the top byte without meaning; forcing it to ff gives equal colours
            // equal keys.
            ++counts[line[x] | 0xff000000u];
        }
    }
    Box colours;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        colours.append({{qRed(it.key()), qGreen(it.key()), qBlue(it.key())}, it.value()});
    }
    // Hash order is not stable from run to run; the colour order must be.
    std::sort(colours.begin(), colours.end(),
              [](const Colour& a, const Colour& b) { return a.channel < b.channel; });

    QList<QRgb> palette;
    for (const Box& box : medianCut(std::move(colours))) {
        palette.append(average(box));
    }
    std::sort(palette.begin(), palette.end());
    // Padding occurs only when each box held a single colour. Each pixel then has an exact entry,
    // and min_element takes the first of equals, so the padding is not chosen.
    palette.resize(kPaletteSize, qRgb(0, 0, 0));

    QImage indexed(rgb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(palette);
    // Caches the answers, so the palette is searched once per distinct colour, not per pixel.
    QHash<QRgb, uchar> nearest;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        // The padding at the end of each line is written out too.
        std::fill(out + rgb.width(), out + indexed.bytesPerLine(), uchar{0});
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb colour = line[x] | 0xff000000u;
            auto found = nearest.constFind(colour);
            if (found == nearest.cend()) {
                const auto best = std::min_element(
                    palette.cbegin(), palette.cend(),
                    [colour](QRgb a, QRgb b) { return distance(a, colour) < distance(b, colour); });
                found = nearest.insert(colour, static_cast<uchar>(best - palette.cbegin()));
            }
            out[x] = *found;
        }
    }
    return indexed;
}
