/*
 * Paints one picture into a rectangle, picked by motif and tinted with three colours.
 * drawCoverMotif() finds the painter function in kPainters by the enum's value, clips to the
 * rectangle and passes a Frame, through which the functions place their shapes by fractions, so
 * that a picture scales with its area. Each function paints from back to front, and the order of
 * its calls decides what hides what. They change pen and brush freely, because drawCoverMotif()
 * restores the painter afterwards.
 */
#include "CoverMotif.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Positions inside the picture as fractions of its width and height.
class Frame {
public:
    explicit Frame(const QRectF& area) : a_(area) {}
    // Fractions below 0 or above 1 are allowed and land outside the area, where the clip cuts the
    // shape off. With left 50 and width 200, 0.25 gives 100 and -0.1 gives 30.
    QPointF at(qreal fx, qreal fy) const {
        return {a_.left() + fx * a_.width(), a_.top() + fy * a_.height()};
    }
    QRectF box(qreal fx, qreal fy, qreal fw, qreal fh) const {
        return {at(fx, fy), QSizeF(fw * a_.width(), fh * a_.height())};
    }
    // Lengths, without the offset that at() adds. A round shape takes w() for both radii, since
    // the area need not be square.
    qreal w(qreal f) const { return f * a_.width(); }
    qreal h(qreal f) const { return f * a_.height(); }
    const QRectF& area() const { return a_; }

private:
    QRectF a_;
};

QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

void fillSky(QPainter& p, const Frame& f, const MotifColours& c) {
    QLinearGradient sky(f.at(0, 0), f.at(0, 1));
    sky.setColorAt(0, c.sky.lighter(125));
    sky.setColorAt(1, c.sky.darker(115));
    p.fillRect(f.area(), sky);
}

// Bands of waves from `top` (fraction of the height) to the bottom.
void drawWaves(QPainter& p, const Frame& f, qreal top, const QColor& colour, int bands) {
    // Every band is filled down to the bottom edge, so each one covers the lower part of the band
    // before it.
    for (int band = 0; band < bands; ++band) {
        // With top 0.64 and 3 bands the surfaces lie at 0.64, 0.76 and 0.88.
        const qreal y = top + (1 - top) * band / bands;
        QPainterPath wave;
        wave.moveTo(f.at(0, 1));
        wave.lineTo(f.at(0, y));
        // One crest more in each band keeps the crests of neighbouring bands from lining up.
        const int crests = 4 + band;
        for (int i = 0; i < crests; ++i) {
            const qreal x0 = qreal(i) / crests;
            const qreal x1 = qreal(i + 1) / crests;
            // The control point lies 0.035 above the surface, but a quadratic curve gets only
            // halfway to it, so a crest rises 0.0175.
            wave.quadTo(f.at((x0 + x1) / 2, y - 0.035), f.at(x1, y));
        }
        wave.lineTo(f.at(1, 1));
        wave.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour.darker(100 + band * 14));
        p.drawPath(wave);
    }
}

void drawDisc(QPainter& p, QPointF centre, qreal radius, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
}

// The crescent is a disc partly painted over by a second one, not cut out. The second disc reaches
// beyond the first, up and to the right, so `sky` has to come close to the background there.
void drawCrescent(QPainter& p, QPointF centre, qreal radius, const QColor& colour,
                  const QColor& sky) {
    drawDisc(p, centre, radius, colour);
    drawDisc(p, centre + QPointF(radius * 0.45, -radius * 0.2), radius * 0.9, sky);
}

void drawStars(QPainter& p, const Frame& f, qreal bottom, const QColor& colour) {
    for (int i = 0; i < 24; ++i) {
        // Spreads the stars without random numbers, so a picture comes out the same on every run:
        // star 1 is at 0.618 of the width, star 2 at 1.236 - 1 = 0.236.
        const qreal fx = std::fmod(i * 0.618034, 1.0);
        const qreal fy = std::fmod(i * 0.414214, 1.0) * bottom;
        drawDisc(p, f.at(fx, fy), f.w(i % 4 == 0 ? 0.012 : 0.007), colour);
    }
}

// `ground` is the fraction of the height on which the buildings stand. The tallest, 0.72, begins
// at 0.08 for a ground of 0.8; a ground above the 0.72 mark would push it over the top edge.
void drawSkyline(QPainter& p, const Frame& f, qreal ground, const QColor& wall,
                 const QColor& window) {
    const qreal heights[] = {0.42, 0.6, 0.35, 0.72, 0.5, 0.38, 0.64, 0.45};
    const int count = static_cast<int>(std::size(heights));
    for (int i = 0; i < count; ++i) {
        // The extra 0.002 of width makes neighbours overlap a little, so that no strip of sky
        // shows between them.
        const QRectF building =
            f.box(qreal(i) / count, ground - heights[i], 1.0 / count + 0.002, heights[i]);
        p.fillRect(building, wall.darker(100 + (i % 3) * 12));
        // A row must start more than 0.05 above the ground, which leaves at least 0.02 of wall
        // under a window 0.03 high. The building of 0.35 gets four rows, 0.04, 0.11, 0.18 and 0.25
        // below its roof.
        for (qreal y = building.top() + f.h(0.04); y < building.bottom() - f.h(0.05);
             y += f.h(0.07)) {
            for (int col = 0; col < 2; ++col) {
                // The two windows span 0.2 to 0.42 and 0.58 to 0.8 of the building, so the margins
                // on both sides are equal.
                p.fillRect(QRectF(building.left() + building.width() * (0.2 + col * 0.38), y,
                                  building.width() * 0.22, f.h(0.03)),
                           window);
            }
        }
    }
}

void lakeHouse(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    drawDisc(p, f.at(0.78, 0.2), f.w(0.08), c.light);
    p.setPen(Qt::NoPen);
    p.setBrush(c.main.darker(140));
    // The hill is an ellipse given by two opposite corners; it starts left of the picture, so only
    // its right part shows.
    p.drawEllipse(QRectF(f.at(-0.2, 0.52), f.at(0.7, 0.75)));
    const QRectF wall = f.box(0.16, 0.4, 0.28, 0.2);
    p.fillRect(wall, c.light);
    QPainterPath roof;
    // The roof overhangs the wall by 0.04 on each side and dips 0.01 below its top, which leaves
    // no gap between them.
    roof.moveTo(f.at(0.12, 0.41));
    roof.lineTo(f.at(0.3, 0.27));
    roof.lineTo(f.at(0.48, 0.41));
    roof.closeSubpath();
    p.setBrush(c.main.darker(160));
    p.drawPath(roof);
    p.fillRect(f.box(0.27, 0.5, 0.06, 0.1), c.main.darker(170));
    p.fillRect(f.box(0.2, 0.45, 0.05, 0.05), c.sky.lighter(150));
    // The water comes last because it has to cover the foot of the hill, which reaches down to
    // 0.75.
    drawWaves(p, f, 0.64, c.main, 3);
}

void moonWaves(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    // The sky is a gradient, so the covering disc can only approximate it: lighter(112) suits this
    // height, about a quarter of the way down.
    drawCrescent(p, f.at(0.68, 0.24), f.w(0.12), c.light, c.sky.lighter(112));
    drawWaves(p, f, 0.5, c.main, 4);
}

void fog(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    drawSkyline(p, f, 0.8, c.main, withAlpha(c.light, 170));
    p.fillRect(f.box(0, 0.8, 1, 0.2), c.main.darker(150));
    // The bands run out of the picture by turns: even ones go from 0.15 to 1.1, odd ones from -0.1
    // to 0.85.
    for (int band = 0; band < 5; ++band) {
        p.fillRect(f.box(band % 2 ? -0.1 : 0.15, 0.3 + band * 0.12, 0.95, 0.06),
                   withAlpha(c.light, 110));
    }
}

void sun(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    const QPointF centre = f.at(0.5, 0.55);
    p.setPen(QPen(c.light, f.w(0.02), Qt::SolidLine, Qt::RoundCap));
    for (int ray = 0; ray < 12; ++ray) {
        const qreal angle = qDegreesToRadians(ray * 15.0 + 97.5);
        const QPointF dir(qCos(angle), -qSin(angle));
        p.drawLine(centre + dir * f.w(0.26), centre + dir * f.w(0.42));
    }
    drawDisc(p, centre, f.w(0.2), c.light);
    // The sea starts at 0.58, just below the sun's centre at 0.55, so it hides most of the lower
    // half of the disc.
    drawWaves(p, f, 0.58, c.main, 3);
}

void river(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    p.fillRect(f.box(0, 0.55, 1, 0.45), c.main.darker(130));
    for (int i = 0; i < 7; ++i) {
        const qreal x = 0.06 + i * 0.15;
        // Heights repeat as 0.30, 0.36 and 0.42.
        const qreal tall = 0.3 + 0.06 * (i % 3);
        p.setPen(Qt::NoPen);
        p.setBrush(c.main.darker(170));
        p.drawEllipse(QRectF(f.at(x - 0.04, 0.58 - tall), f.at(x + 0.04, 0.6)));
        // The tree's shadow on the water.
        p.setBrush(withAlpha(c.main.darker(200), 110));
        // The reflection is shortened to 0.8 of the tree's height, so even the longest ends at
        // 0.956, inside the picture.
        p.drawEllipse(QRectF(f.at(x - 0.04, 0.6), f.at(x + 0.04, 0.62 + tall * 0.8)));
    }
    p.setPen(QPen(withAlpha(c.light, 150), f.h(0.008)));
    for (int line = 0; line < 5; ++line) {
        // The left end moves by 0.07 a line and the right end by 0.09, so the ripples grow from
        // 0.35 to 0.43 of the width towards the viewer.
        const qreal y = 0.66 + line * 0.07;
        p.drawLine(f.at(0.1 + line * 0.07, y), f.at(0.45 + line * 0.09, y));
    }
}

void skyline(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    drawSkyline(p, f, 0.86, withAlpha(c.main, 210), c.light);
    p.fillRect(f.box(0, 0.86, 1, 0.14), c.main.darker(160));
}

void lemons(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    const QPointF spots[] = {{0.3, 0.35}, {0.66, 0.3}, {0.48, 0.62}, {0.2, 0.72}, {0.8, 0.68}};
    for (const QPointF& spot : spots) {
        const QPointF centre = f.at(spot.x(), spot.y());
        // Translation and rotation add up, so each lemon needs its own save and restore.
        p.save();
        p.translate(centre);
        // The tilt follows from the position: -8 degrees at x 0.2, 28 degrees at x 0.8.
        p.rotate(spot.x() * 60 - 20);
        p.setPen(Qt::NoPen);
        p.setBrush(c.main);
        QPainterPath leaf;
        // The leaf starts inside the fruit, at 0.08 of the height against a radius of 0.09, and is
        // painted first so that the lemon hides its end.
        leaf.moveTo(0, -f.h(0.08));
        leaf.quadTo(f.w(0.14), -f.h(0.2), f.w(0.2), -f.h(0.12));
        leaf.quadTo(f.w(0.08), -f.h(0.04), 0, -f.h(0.08));
        p.drawPath(leaf);
        p.setBrush(c.light);
        p.drawEllipse(QPointF(0, 0), f.w(0.12), f.h(0.09));
        p.restore();
    }
}

void envelope(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    const QRectF body = f.box(0.15, 0.3, 0.7, 0.45);
    p.save();
    // Turns the envelope about its own centre: the centre is moved to the origin, the painter
    // turned, and the move undone.
    p.translate(body.center());
    p.rotate(-8);
    p.translate(-body.center());
    p.setPen(QPen(c.main.darker(150), f.w(0.008)));
    p.setBrush(c.light);
    p.drawRect(body);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    flap.lineTo(body.center() + QPointF(0, body.height() * 0.1));
    flap.lineTo(body.topRight());
    // The flap's path is left open. It is filled as if closed, but no line is stroked along the
    // top, where the envelope's own edge already runs.
    p.drawPath(flap);
    p.fillRect(QRectF(body.right() - body.width() * 0.2, body.top() + body.height() * 0.08,
                      body.width() * 0.13, body.height() * 0.24),
               c.main);
    p.restore();
}

void nightSky(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    drawStars(p, f, 0.6, c.light);
    // Painted after the stars, so that the covering disc also wipes out those that would shine
    // through the dark part of the moon.
    drawCrescent(p, f.at(0.25, 0.25), f.w(0.1), c.light, c.sky.lighter(118));
    drawWaves(p, f, 0.72, c.main, 3);
}

void birds(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    p.fillRect(f.box(0, 0.78, 1, 0.22), c.main.darker(130));
    // Sets only a pen. drawPath() also fills with the current brush, so the wings are bare strokes
    // as long as the painter arrives without a brush.
    p.setPen(QPen(c.light, f.w(0.015), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = 0; i < 7; ++i) {
        // The remainder scatters the heights: birds 0 to 3 fly at 0.25, 0.62, 0.59 and 0.56. It
        // stays below 0.4, so no bird's centre goes lower than 0.65, above the land at 0.78.
        const QPointF centre = f.at(0.2 + i * 0.1, 0.25 + std::fmod(i * 0.37, 0.4));
        const qreal span = f.w(0.06 - i * 0.004);
        QPainterPath bird;
        bird.moveTo(centre - QPointF(span, span * 0.4));
        bird.quadTo(centre - QPointF(span * 0.4, span * 0.6), centre);
        bird.quadTo(centre + QPointF(span * 0.4, -span * 0.6), centre + QPointF(span, -span * 0.4));
        p.drawPath(bird);
    }
}

void rails(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    p.fillRect(f.box(0, 0.4, 1, 0.6), c.main.darker(140));
    const QPointF vanish = f.at(0.5, 0.4);
    p.setPen(QPen(c.light.darker(130), f.w(0.02)));
    // The step grows with the distance already covered (0.05, 0.0875, 0.138 and so on), which
    // crowds the sleepers near the horizon.
    for (qreal t = 0.05; t < 1; t += t * 0.35 + 0.02) {
        const qreal y = 0.4 + 0.6 * t;
        // Half a sleeper is 0.55 * t wide while the rails stand 0.38 * t from the middle, so the
        // sleepers stick out by the same proportion at each depth.
        p.drawLine(f.at(0.5 - 0.55 * t, y), f.at(0.5 + 0.55 * t, y));
    }
    p.setPen(QPen(c.light, f.w(0.018)));
    p.drawLine(vanish, f.at(0.12, 1));
    p.drawLine(vanish, f.at(0.88, 1));
    drawDisc(p, f.at(0.5, 0.3), f.w(0.09), c.light);
}

void wind(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    for (int line = 0; line < 7; ++line) {
        const qreal y = 0.15 + line * 0.12;
        QPainterPath gust;
        gust.moveTo(f.at(-0.05, y));
        gust.cubicTo(f.at(0.3, y - 0.12), f.at(0.55, y + 0.1), f.at(0.85, y - 0.04));
        // Angles run anticlockwise from three o'clock: from the bottom (270) the arc climbs the
        // right side, passes over the top and stops at 130, curling the end of the gust.
        gust.arcTo(QRectF(f.at(0.78, y - 0.1), QSizeF(f.w(0.12), f.h(0.08))), 270, 220);
        p.setPen(QPen(line % 2 ? c.light : c.main, f.w(0.014), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(gust);
    }
}

void island(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    drawDisc(p, f.at(0.22, 0.22), f.w(0.08), c.light);
    p.setPen(Qt::NoPen);
    p.setBrush(c.light.darker(120));
    p.drawEllipse(QRectF(f.at(0.3, 0.55), f.at(0.85, 0.8)));
    p.setPen(QPen(c.main.darker(160), f.w(0.025), Qt::SolidLine, Qt::RoundCap));
    QPainterPath trunk;
    trunk.moveTo(f.at(0.58, 0.6));
    trunk.quadTo(f.at(0.6, 0.45), f.at(0.66, 0.3));
    p.drawPath(trunk);
    p.setPen(QPen(c.main.darker(130), f.w(0.03), Qt::SolidLine, Qt::RoundCap));
    for (int frond = 0; frond < 5; ++frond) {
        // Five fronds fan out from 0 to 180 degrees, that is from right over the top to left.
        const qreal angle = qDegreesToRadians(frond * 45.0);
        QPainterPath leaf;
        leaf.moveTo(f.at(0.66, 0.3));
        // The control point lies higher than the tip, so each frond arches up and then droops: the
        // one at 0 degrees ends 0.06 below the crown. Both axes scale with the width, which keeps
        // the fan's shape in any area.
        leaf.quadTo(f.at(0.66, 0.3) + QPointF(qCos(angle), -qSin(angle) - 0.6) * f.w(0.12),
                    f.at(0.66, 0.3) + QPointF(qCos(angle), -qSin(angle) * 0.4 + 0.3) * f.w(0.2));
        p.drawPath(leaf);
    }
    // Hides the lower edge of the sand, which reaches 0.8, and makes the ellipse look like an
    // island.
    drawWaves(p, f, 0.7, c.main, 3);
}

// A facade with one window lit.
void windows(QPainter& p, const Frame& f, const MotifColours& c) {
    // Counted row by row from 0, three to a row: 4 is the middle window of the second row.
    constexpr int kLitWindow = 4;
    p.fillRect(f.area(), c.main);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF pane = f.box(0.1 + col * 0.3, 0.08 + row * 0.23, 0.2, 0.16);
            // The frame is a larger rectangle under the pane, so it has to be filled first.
            p.fillRect(pane.adjusted(-f.w(0.015), -f.w(0.015), f.w(0.015), f.w(0.015)),
                       c.main.darker(140));
            p.fillRect(pane, row * 3 + col == kLitWindow ? c.light : c.sky.darker(140));
            p.fillRect(QRectF(pane.center().x() - f.w(0.005), pane.top(), f.w(0.01), pane.height()),
                       c.main.darker(140));
        }
    }
}

void road(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    p.setPen(Qt::NoPen);
    p.setBrush(c.main);
    p.drawEllipse(QRectF(f.at(-0.3, 0.36), f.at(0.6, 0.8)));
    p.setBrush(c.main.darker(120));
    p.drawEllipse(QRectF(f.at(0.3, 0.4), f.at(1.3, 0.8)));
    // The ground covers the lower halves of the two hills, leaving only their tops above 0.5.
    p.fillRect(f.box(0, 0.5, 1, 0.5), c.main.darker(110));
    QPainterPath way;
    // Narrows from 0.7 of the width at the bottom edge to 0.04 at the horizon.
    way.moveTo(f.at(0.48, 0.5));
    way.lineTo(f.at(0.52, 0.5));
    way.lineTo(f.at(0.85, 1));
    way.lineTo(f.at(0.15, 1));
    way.closeSubpath();
    p.setBrush(c.light.darker(160));
    p.drawPath(way);
    p.setPen(QPen(c.light, f.w(0.012)));
    for (qreal t = 0.1; t < 1; t += 0.2) {
        // Each dash is 0.04 of the height long; the first runs from 0.55 to 0.59, the last from
        // 0.95 to 0.99.
        p.drawLine(f.at(0.5, 0.5 + 0.5 * t), f.at(0.5, 0.5 + 0.5 * (t + 0.08)));
    }
}

// Serves both flowers() and snowFlowers(); `snow` only adds the flakes at the end.
void drawFlowers(QPainter& p, const Frame& f, const MotifColours& c, bool snow) {
    fillSky(p, f, c);
    const QPointF spots[] = {{0.25, 0.45}, {0.55, 0.35}, {0.78, 0.55}, {0.4, 0.7}};
    for (int i = 0; i < 4; ++i) {
        const QPointF head = f.at(spots[i].x(), spots[i].y());
        p.setPen(QPen(c.main.darker(150), f.w(0.015)));
        p.drawLine(head, QPointF(head.x() + f.w(0.03), f.area().bottom()));
        p.setPen(Qt::NoPen);
        p.setBrush(i % 2 ? c.light : c.main);
        for (int petal = 0; petal < 6; ++petal) {
            p.save();
            p.translate(head);
            p.rotate(petal * 60.0);
            // A petal points up from the flower's centre, from 0.02 to 0.11 of the width away, and
            // the rotation places it. The disc of 0.035 drawn afterwards hides the inner ends.
            p.drawEllipse(QRectF(-f.w(0.035), -f.w(0.11), f.w(0.07), f.w(0.09)));
            p.restore();
        }
        drawDisc(p, head, f.w(0.035), QColor(250, 210, 70));
    }
    if (snow) {
        // The flakes are stars spread over the full height, painted last so that they fall in
        // front of the flowers.
        drawStars(p, f, 1, QColor(255, 255, 255, 220));
    }
}

void clock(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    const QPointF centre = f.at(0.5, 0.5);
    // The smaller of the two keeps the dial round and inside the picture: an area of 200 x 300
    // gives min(76, 120) = 76.
    const qreal radius = std::min(f.w(0.38), f.h(0.4));
    p.setPen(QPen(c.main.darker(140), radius * 0.08));
    p.setBrush(c.light);
    p.drawEllipse(centre, radius, radius);
    for (int hour = 0; hour < 12; ++hour) {
        const qreal angle = qDegreesToRadians(hour * 30.0);
        // Sine for x and minus cosine for y start at twelve and go clockwise, as y grows
        // downwards: hour 3 gives (1, 0).
        const QPointF dir(qSin(angle), -qCos(angle));
        // Hours 0, 3, 6 and 9 get a mark twice as thick.
        p.setPen(QPen(c.main.darker(160), radius * (hour % 3 ? 0.03 : 0.06)));
        p.drawLine(centre + dir * radius * 0.78, centre + dir * radius * 0.9);
    }
    p.setPen(QPen(c.main.darker(180), radius * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(radius * 0.35, -radius * 0.3));
    p.drawLine(centre, centre + QPointF(-radius * 0.1, -radius * 0.7));
    // Painted last, to cover the joint of the two hands.
    drawDisc(p, centre, radius * 0.07, c.main.darker(180));
}

void dunes(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    drawDisc(p, f.at(0.7, 0.28), f.w(0.12), c.light);
    for (int dune = 0; dune < 3; ++dune) {
        // The crests start at 0.5, 0.64 and 0.78, and since each dune is filled to the bottom
        // edge, the later, darker ones stand in front.
        const qreal top = 0.5 + dune * 0.14;
        QPainterPath sand;
        sand.moveTo(f.at(0, 1));
        sand.lineTo(f.at(0, top + 0.08));
        sand.cubicTo(f.at(0.3, top - 0.1), f.at(0.6, top + 0.15), f.at(1, top));
        sand.lineTo(f.at(1, 1));
        sand.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c.main.darker(100 + dune * 15));
        p.drawPath(sand);
    }
}

void bridge(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    drawWaves(p, f, 0.72, c.main, 2);
    QPainterPath deck;
    deck.addRect(f.box(0, 0.42, 1, 0.08));
    // Each arch takes a third of the width, so the three pieces meet edge to edge under the deck.
    for (int arch = 0; arch < 3; ++arch) {
        QPainterPath pier;
        const qreal x = arch / 3.0;
        pier.moveTo(f.at(x, 0.5));
        pier.lineTo(f.at(x + 1 / 3.0, 0.5));
        pier.lineTo(f.at(x + 1 / 3.0, 0.8));
        pier.lineTo(f.at(x + 0.3, 0.8));
        // From the right end of the ellipse the arc goes 180 degrees anticlockwise over its top,
        // at 0.56, to the left end. This cuts the opening out of the block and leaves 0.06 of
        // stone above it.
        pier.arcTo(QRectF(f.at(x + 0.03, 0.56), f.at(x + 0.3, 1.04)), 0, 180);
        pier.lineTo(f.at(x, 0.8));
        pier.closeSubpath();
        deck.addPath(pier);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c.light.darker(150));
    // Joins the deck and the arches into one outline; filled as separate pieces, antialiasing
    // could show seams where their edges touch.
    p.drawPath(deck.simplified());
}

void cup(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    p.setPen(Qt::NoPen);
    p.setBrush(c.light.darker(110));
    p.drawEllipse(QRectF(f.at(0.15, 0.74), f.at(0.85, 0.9)));
    QPainterPath body;
    body.moveTo(f.at(0.26, 0.48));
    body.lineTo(f.at(0.74, 0.48));
    body.cubicTo(f.at(0.74, 0.7), f.at(0.64, 0.8), f.at(0.5, 0.8));
    body.cubicTo(f.at(0.36, 0.8), f.at(0.26, 0.7), f.at(0.26, 0.48));
    p.setBrush(c.light);
    p.drawPath(body);
    p.setPen(QPen(c.light, f.w(0.04)));
    p.setBrush(Qt::NoBrush);
    // The ring overlaps the cup, but in the same colour, so only the part outside the body is seen
    // as a handle.
    p.drawEllipse(QRectF(f.at(0.68, 0.53), f.at(0.84, 0.66)));
    p.setPen(Qt::NoPen);
    p.setBrush(c.main.darker(170));
    // Painted over the body's straight upper edge at 0.48, which it turns into a round opening.
    p.drawEllipse(QRectF(f.at(0.28, 0.46), f.at(0.72, 0.52)));
    p.setPen(QPen(withAlpha(c.light, 180), f.w(0.02), Qt::SolidLine, Qt::RoundCap));
    for (int wisp = 0; wisp < 3; ++wisp) {
        const qreal x = 0.38 + wisp * 0.12;
        QPainterPath steam;
        steam.moveTo(f.at(x, 0.42));
        steam.cubicTo(f.at(x - 0.06, 0.34), f.at(x + 0.06, 0.26), f.at(x, 0.16));
        p.drawPath(steam);
    }
}

void wheat(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    for (int stalk = 0; stalk < 5; ++stalk) {
        // Runs from -0.12 to 0.12, with 0 for the middle stalk. The feet move by 0.3 of it and the
        // tops by 2.2, so the outer stalks go from 0.036 beside the centre to 0.264.
        const qreal lean = (stalk - 2) * 0.06;
        const QPointF foot = f.at(0.5 + lean * 0.3, 1.0);
        const QPointF top = f.at(0.5 + lean * 2.2, 0.18 + std::abs(stalk - 2) * 0.05);
        p.setPen(QPen(c.main.darker(130), f.w(0.012)));
        p.drawLine(foot, top);
        p.setPen(Qt::NoPen);
        p.setBrush(c.light);
        for (int grain = 0; grain < 6; ++grain) {
            // Six pairs of grains sit between 3 and 28 percent of the way down from the tip.
            const QPointF at = top + (foot - top) * (0.03 + grain * 0.05);
            for (int side : {-1, 1}) {
                p.save();
                p.translate(at);
                // The grain begins at the stalk and points outwards; the sign of `side` mirrors
                // its turn, and the lean adds up to 12 degrees on the outermost stalks.
                p.rotate(side * 30 + lean * 100);
                p.drawEllipse(QRectF(side > 0 ? 0 : -f.w(0.06), -f.w(0.015), f.w(0.06), f.w(0.03)));
                p.restore();
            }
        }
    }
}

void leaves(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    // The leaves keep fixed colours, one for each; of the motif's colours only the sky is used
    // here.
    const QColor seasons[] = {QColor(120, 190, 90), QColor(60, 140, 60), QColor(220, 130, 40),
                              QColor(170, 70, 40)};
    for (int i = 0; i < 4; ++i) {
        // Two by two: 0 and 1 above, 2 and 3 below, the odd ones on the right.
        const QPointF centre = f.at(i % 2 ? 0.68 : 0.32, i < 2 ? 0.3 : 0.7);
        p.save();
        p.translate(centre);
        p.rotate(i * 90 + 45);
        QPainterPath leaf;
        const qreal len = std::min(f.w(0.2), f.h(0.2));
        leaf.moveTo(0, -len);
        leaf.quadTo(len * 0.7, 0, 0, len);
        leaf.quadTo(-len * 0.7, 0, 0, -len);
        p.setPen(Qt::NoPen);
        p.setBrush(seasons[i]);
        p.drawPath(leaf);
        p.setPen(QPen(seasons[i].darker(150), len * 0.05));
        // The vein runs on past the leaf's end at `len` to 1.2 times that, and the excess forms
        // the stalk.
        p.drawLine(QPointF(0, -len * 0.9), QPointF(0, len * 1.2));
        p.restore();
    }
}

void keyhole(QPainter& p, const Frame& f, const MotifColours& c) {
    p.fillRect(f.area(), c.main.darker(200));
    const QPointF centre = f.at(0.5, 0.45);
    QRadialGradient light(centre, f.w(0.5));
    light.setColorAt(0, c.light);
    light.setColorAt(1, c.sky);
    QPainterPath hole;
    hole.addEllipse(centre, f.w(0.14), f.w(0.14));
    QPainterPath foot;
    // The upper corners of the foot lie inside the circle, so the two shapes overlap and can be
    // merged.
    foot.moveTo(centre + QPointF(-f.w(0.07), f.w(0.05)));
    foot.lineTo(centre + QPointF(f.w(0.07), f.w(0.05)));
    foot.lineTo(centre + QPointF(f.w(0.13), f.h(0.4)));
    foot.lineTo(centre + QPointF(-f.w(0.13), f.h(0.4)));
    foot.closeSubpath();
    p.setPen(QPen(c.main, f.w(0.03)));
    p.setBrush(light);
    // Uniting them gives a single outline; drawn one after the other, the pen would leave lines
    // across the hole.
    p.drawPath(hole.united(foot));
}

void vase(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    p.fillRect(f.box(0, 0.86, 1, 0.14), c.main.darker(160));
    QPainterPath shape;
    shape.moveTo(f.at(0.4, 0.12));
    shape.lineTo(f.at(0.6, 0.12));
    // The right side from here to the foot is mirrored by the two curves after it, each x becoming
    // 1 - x (0.74 and 0.26); a change on one side needs its counterpart on the other.
    shape.cubicTo(f.at(0.56, 0.25), f.at(0.82, 0.4), f.at(0.74, 0.62));
    shape.cubicTo(f.at(0.68, 0.78), f.at(0.6, 0.86), f.at(0.5, 0.86));
    shape.cubicTo(f.at(0.4, 0.86), f.at(0.32, 0.78), f.at(0.26, 0.62));
    shape.cubicTo(f.at(0.18, 0.4), f.at(0.44, 0.25), f.at(0.4, 0.12));
    p.setPen(QPen(c.main.darker(150), f.w(0.01)));
    p.setBrush(c.main);
    p.drawPath(shape);
    p.setPen(QPen(c.light, f.w(0.025)));
    p.drawLine(f.at(0.27, 0.55), f.at(0.73, 0.55));
    p.drawLine(f.at(0.3, 0.62), f.at(0.7, 0.62));
}

void heart(QPainter& p, const Frame& f, const MotifColours& c) {
    fillSky(p, f, c);
    QPainterPath shape;
    shape.moveTo(f.at(0.5, 0.62));
    // From the tip up the left side to the notch at 0.26; the next curve is its mirror image back
    // down to the tip.
    shape.cubicTo(f.at(0.1, 0.38), f.at(0.28, 0.08), f.at(0.5, 0.26));
    shape.cubicTo(f.at(0.72, 0.08), f.at(0.9, 0.38), f.at(0.5, 0.62));
    p.setPen(Qt::NoPen);
    p.setBrush(c.light);
    p.drawPath(shape);
    // The crests rise to about 0.64, so the water stays clear of the heart's tip at 0.62.
    drawWaves(p, f, 0.66, c.main, 3);
}

void flowers(QPainter& p, const Frame& f, const MotifColours& c) {
    drawFlowers(p, f, c, false);
}

void snowFlowers(QPainter& p, const Frame& f, const MotifColours& c) {
    drawFlowers(p, f, c, true);
}

using MotifPainter = void (*)(QPainter&, const Frame&, const MotifColours&);

// In the order of CoverMotif.
constexpr MotifPainter kPainters[] = {
    lakeHouse, moonWaves, fog,  sun,    river,   skyline, lemons,  envelope,    nightSky,
    birds,     rails,     wind, island, windows, road,    flowers, snowFlowers, clock,
    dunes,     bridge,    cup,  wheat,  leaves,  keyhole, vase,    heart,
};
// Compares only the counts, and relies on Heart being the last enumerator. Two entries of
// kPainters in the wrong order would still compile and swap their pictures.
static_assert(std::size(kPainters) == static_cast<std::size_t>(CoverMotif::Heart) + 1);

}  // namespace

// `motif` is used as an index without a check, so it has to be one of the enumerators. The clip is
// needed because several painters draw beyond the area on purpose, and restore() gives the caller
// back its clip, pen and brush.
void drawCoverMotif(QPainter& p, CoverMotif motif, const QRectF& area, const MotifColours& c) {
    p.save();
    p.setClipRect(area);
    kPainters[static_cast<std::size_t>(motif)](p, Frame(area), c);
    p.restore();
}
