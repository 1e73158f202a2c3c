/*
 * Checks the scroll bar style in two ways: a page area painted alone comes out in one solid
 * colour, and a whole bar differs from Qt's Windows style nowhere but in its page areas. The first
 * test hands the style a hand-built option with a known palette and reads back the pixels. The
 * second renders two bars set up alike, one per style, and sorts the differing pixels by where
 * they lie. Both paint into images at several device pixel ratios, so no window has to be shown.
 */
#include "forms/ScrollBarStyle.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <memory>

namespace {

// A scroll bar that tells the option it paints with.
class Bar : public QScrollBar {
public:
    // A value of 30 in 0 to 100 keeps the thumb off both ends, so there is a page area above it as
    // well as below it.
    Bar() : QScrollBar(Qt::Vertical) {
        resize(19, 294);
        setRange(0, 100);
        setPageStep(10);
        setValue(30);
    }
    // initStyleOption is protected in QScrollBar, which is why the tests need a subclass to read
    // the option.
    QStyleOptionSlider option() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return option;
    }
};

QImage rendered(QWidget& widget, qreal ratio) {
    // The image is sized in device pixels. Setting its ratio before rendering lets the widget
    // paint in its own logical coordinates and still fill the image.
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels. Without the fill, spots that a style leaves unpainted
    // could differ between two renderings by chance.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// The classic grey palette, so that the expected colours are known numbers.
QPalette classicPalette() {
    QPalette palette;
    palette.setColor(QPalette::Light, QColor(255, 255, 255));
    palette.setColor(QPalette::Window, QColor(213, 209, 201));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Dark, QColor(128, 130, 132));
    return palette;
}

}  // namespace

class TestScrollBarStyle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A skip here, in initTestCase, skips the other tests of the class too.
        if (!QStyleFactory::keys().contains(QStringLiteral("Windows"), Qt::CaseInsensitive)) {
            QSKIP("Qt was built without its Windows style");
        }
    }

    // The page areas either side of the thumb are one plain colour, between
    // the two colours that Windows dithers there, at any device pixel ratio.
    void fillsPageAreasWithOnePlainColour_data() {
        QTest::addColumn<int>("element");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QColor>("expected");
        // Light (255, 255, 255) over window (213, 209, 201) when released,
        // shadow (0, 0, 0) over dark (128, 130, 132) when pressed: the mean.
        const QColor released(234, 232, 228);
        // Shadow is zero in each channel, so the mean is half of dark: 128 / 2 = 64, 130 / 2 = 65,
        // 132 / 2 = 66. For the released colour, (255 + 213) / 2 = 234.
        const QColor pressed(64, 65, 66);
        QTest::newRow("below the thumb")
            << int(QStyle::CE_ScrollBarAddPage) << false << 1.0 << released;
        QTest::newRow("above the thumb, pressed, 200 %")
            << int(QStyle::CE_ScrollBarSubPage) << true << 2.0 << pressed;
        QTest::newRow("below the thumb, pressed, 150 %")
            << int(QStyle::CE_ScrollBarAddPage) << true << 1.5 << pressed;
        QTest::newRow("above the thumb, 200 %")
            << int(QStyle::CE_ScrollBarSubPage) << false << 2.0 << released;
    }
    void fillsPageAreasWithOnePlainColour() {
        QFETCH(int, element);
        QFETCH(bool, pressed);
        QFETCH(qreal, ratio);
        QFETCH(QColor, expected);
        ScrollBarStyle style;
        QStyleOptionSlider option;
        option.rect = QRect(0, 0, 19, 120);
        option.palette = classicPalette();
        option.orientation = Qt::Vertical;
        option.state = QStyle::State_Enabled;
        option.state.setFlag(QStyle::State_Sunken, pressed);
        // The size is rounded: at 1.5 the 19 units make 28.5 pixels and so 29 columns. The last
        // column is just half inside the option's rectangle and must have the full colour as well.
        QImage image(option.rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        style.drawControl(static_cast<QStyle::ControlElement>(element), &option, &painter, nullptr);
        painter.end();

        // Unpainted pixels stay transparent and count as wrong too, so a gap fails the test like a
        // wrong colour does.
        int others = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                others += image.pixelColor(x, y) != expected;
            }
        }
        QCOMPARE(others, 0);
    }

    // Arrows, thumb and frame are the Windows style's own, pixel for pixel;
    // only the page areas differ.
    void drawsTheRestAsWindowsDoes_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("200 %") << 2.0;
    }
    void drawsTheRestAsWindowsDoes() {
        QFETCH(qreal, ratio);
        Bar ours;
        ScrollBarStyle style;
        ours.setStyle(&style);
        Bar windows;
        const std::unique_ptr<QStyle> windowsStyle(
            QStyleFactory::create(QStringLiteral("Windows")));
        // setStyle does not take ownership, so the unique_ptr has to keep the style until the
        // rendering is done.
        windows.setStyle(windowsStyle.get());

        // Both bars have the same size, range and value, so page areas computed for one serve for
        // the other.
        const QStyleOptionSlider option = ours.option();
        QRegion pageAreas;
        for (const QStyle::SubControl area :
             {QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarSubPage}) {
            pageAreas += style.subControlRect(QStyle::CC_ScrollBar, &option, area, &ours);
        }
        QVERIFY(!pageAreas.isEmpty());
        const QImage a = rendered(ours, ratio);
        const QImage b = rendered(windows, ratio);
        QCOMPARE(a.size(), b.size());
        int differing = 0;
        int differingOutside = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) == b.pixel(x, y)) {
                    continue;
                }
                ++differing;
                // The region is in logical units, so the pixel is divided back: at ratio 2, pixel
                // 39 gives 19.5, cut to 19.
                differingOutside += !pageAreas.contains(QPoint(int(x / ratio), int(y / ratio)));
            }
        }
        QCOMPARE(differingOutside, 0);
        // The dither is gone where the plain colour is.
        QVERIFY(differing > 0);
    }
};

PAGINORA_TEST_MAIN(TestScrollBarStyle)
#include "tst_scrollbarstyle.moc"
