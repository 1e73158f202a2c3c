// The resizer's rules that real widgets cannot show: numbered write failures,
// reads that fail at capture, line controls, values that are not whole twips,
// and screens whose size is not a whole number of pixels. A hand-made form
// logs every write it receives.
#include "layout/PropertyFailure.h"
#include "layout/clsResize.h"
#include "support/TestMain.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <memory>

namespace {

// The number format has to match that of ScriptedControl::setValue, since tests compare log lines
// as text. Seventeen digits keep different doubles apart, while whole numbers stay short, as in
// "Top=1125".
QString entry(const char* name, double value) {
    return QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value, 0, 'g', 17);
}

// A control made of a table of named numbers. A test can make the read or write of a chosen
// property throw a chosen failure number, and the log shows what was written and when the control
// was released.
class ScriptedControl : public LayoutControl {
public:
    ScriptedControl(QString name, QStringList* log, bool line = false)
        : name_(std::move(name)), log_(log), line_(line) {}
    // The release is logged too, so the log must outlive the control, and a test can check the
    // order in which references are dropped.
    ~ScriptedControl() override { log_->append(name_ + QStringLiteral(" released")); }

    QMap<QString, double> values;
    // Maps a property name to the failure number that reading it throws. The map below does the
    // same for writing, so a property can be readable and yet refuse writes.
    QMap<QString, int> failingReads;
    QMap<QString, int> failingWrites;
    QString tag;

    bool isLine() const override { return line_; }
    QString Tag() const override { return tag; }
    double value(std::string_view name) const override {
        // A string_view need not end in a null character, so its length is passed along.
        const QString key = QString::fromLatin1(name.data(), qsizetype(name.size()));
        if (failingReads.contains(key)) {
            throw PropertyFailure(failingReads.value(key));
        }
        // A property that was never set reads as 0. Reads leave no trace in the log.
        return values.value(key);
    }
    void setValue(std::string_view name, double twips) override {
        const QString key = QString::fromLatin1(name.data(), qsizetype(name.size()));
        // The check comes before storing and logging, so a refused write changes nothing and the
        // log lists successful writes alone.
        if (failingWrites.contains(key)) {
            throw PropertyFailure(failingWrites.value(key));
        }
        values[key] = twips;
        log_->append(name_ + QLatin1Char('.') + key + QLatin1Char('=') +
                     QString::number(twips, 'g', 17));
    }

private:
    QString name_;
    QStringList* log_;
    bool line_;
};

// The form side of the same idea. Its size and position setters just log and do not change
// scaleWidth or scaleHeight, so a test sets the client size by hand and no resize handler starts
// an extra pass.
class ScriptedForm : public LayoutForm {
public:
    explicit ScriptedForm(QStringList* log) : log_(log) {}
    ~ScriptedForm() override { log_->append(QStringLiteral("form released")); }

    QList<std::shared_ptr<ScriptedControl>> controls;
    double scaleWidth = 1000;
    double scaleHeight = 1000;
    int windowState = Normal;
    double screenWidth = 12000;
    double screenHeight = 9000;

    // The returned pointer shares the control with the form, so a test can add a tag or a failure
    // after the control has been created.
    std::shared_ptr<ScriptedControl> addControl(const QString& name, QRectF geometry) {
        auto control = std::make_shared<ScriptedControl>(name, log_);
        control->values = {{QStringLiteral("Left"), geometry.x()},
                           {QStringLiteral("Top"), geometry.y()},
                           {QStringLiteral("Width"), geometry.width()},
                           {QStringLiteral("Height"), geometry.height()}};
        controls.append(control);
        return control;
    }
    std::shared_ptr<ScriptedControl> addLine(const QString& name, QLineF ends) {
        auto line = std::make_shared<ScriptedControl>(name, log_, true);
        // A line has two end points in place of a position and size, so reading "Left" from it
        // would give 0.
        line->values = {{QStringLiteral("X1"), ends.x1()},
                        {QStringLiteral("Y1"), ends.y1()},
                        {QStringLiteral("X2"), ends.x2()},
                        {QStringLiteral("Y2"), ends.y2()}};
        controls.append(line);
        return line;
    }

    int ControlCount() const override { return int(controls.size()); }
    // Indices of the collection that cannot be reached.
    QSet<int> unreachable;

    std::shared_ptr<LayoutControl> Control(int index) const override {
        // ControlCount still includes such an index. A loop over the collection therefore reaches
        // it and meets the failure part-way.
        if (unreachable.contains(index)) {
            throw PropertyFailure(PropertyFailure::ObjectNotSet);
        }
        return controls.at(index);
    }
    double ScaleWidth() const override { return scaleWidth; }
    double ScaleHeight() const override { return scaleHeight; }
    // The form's own writes carry no prefix: "Left=1500" is the form, "c.Left=200" is the control
    // c.
    void setLeft(double twips) override { log_->append(entry("Left", twips)); }
    void setTop(double twips) override { log_->append(entry("Top", twips)); }
    void setWidth(double twips) override { log_->append(entry("Width", twips)); }
    void setHeight(double twips) override { log_->append(entry("Height", twips)); }
    int WindowState() const override { return windowState; }
    void lockRedraw() override { log_->append(QStringLiteral("lock")); }
    void unlockRedraw() override { log_->append(QStringLiteral("unlock")); }
    double ScreenWidth() const override { return screenWidth; }
    double ScreenHeight() const override { return screenHeight; }

private:
    QStringList* log_;
};

// A resizer on a hand-made form, with the log of everything written to it.
struct Fixture {
    // Declared first and so destroyed last: the form and its controls write to the log from their
    // destructors.
    QStringList log;
    std::shared_ptr<ScriptedForm> form = std::make_shared<ScriptedForm>(&log);
    std::unique_ptr<clsResize> resizer = std::make_unique<clsResize>();

    // The form is shared with the resizer, so resetting the fixture's pointer alone does not
    // destroy it.
    Fixture() { resizer->setSourceForm(form); }
    ~Fixture() { resizer.reset(); }

    // Captures at the current client size, then scales to the given one and
    // returns what that pass wrote.
    QStringList scaleTo(double width, double height) {
        // Takes the baseline if there is none yet. If there is one, this is a scaling pass at the
        // current size, and clearing the log below removes what it wrote.
        resizer->ResizeControls();
        form->scaleWidth = width;
        form->scaleHeight = height;
        log.clear();
        resizer->ResizeControls();
        return log;
    }
};

}  // namespace

// Tests here compare the log as a whole, so a write too many, a missing one or a different order
// fails as surely as a wrong number. The fixture's client starts at 1000 × 1000, so a client of
// 2000 means a factor of 2.
class TestClsResizeRules : public QObject {
    Q_OBJECT

private slots:
    void theFailureNumberDecidesWhatIsSkipped_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("written");
        // With both factors at 2, the values 100, 200, 300 and 400 become 200, 400, 600 and 800.
        // They are written in the order Left, Top, Width, Height.
        const QStringList allButLeft{"c.Top=400", "c.Width=600", "c.Height=800"};
        // This number and the next three say that the property cannot be set on this control. Just
        // that property is passed over, and the other three are still written.
        QTest::newRow("383 read-only") << "Left" << 383 << allButLeft;
        QTest::newRow("387 not on this control") << "Left" << 387 << allButLeft;
        QTest::newRow("393 not at run time") << "Left" << 393 << allButLeft;
        QTest::newRow("438 no such property") << "Left" << 438 << allButLeft;
        QTest::newRow("438 on Top")
            << "Top" << 438 << QStringList{"c.Left=200", "c.Width=600", "c.Height=800"};
        // Any number outside those four, such as 5, ends the work on this control. Left comes
        // first, so nothing at all is written to it.
        QTest::newRow("other number on Left") << "Left" << 5 << QStringList{};
        // The writes made before the failure stay. Height, which follows Width, is not attempted.
        QTest::newRow("invalid value on Width")
            << "Width" << 380 << QStringList{"c.Left=200", "c.Top=400"};
        QTest::newRow("other number on Height")
            << "Height" << 91 << QStringList{"c.Left=200", "c.Top=400", "c.Width=600"};
    }
    void theFailureNumberDecidesWhatIsSkipped() {
        QFETCH(QString, property);
        QFETCH(int, number);
        QFETCH(QStringList, written);
        Fixture fixture;
        fixture.form->addControl("c", {100, 200, 300, 400})->failingWrites[property] = number;
        // The second control shows that a failure never goes beyond its own control. The closing
        // unlock in the expected log shows that redrawing is released all the same.
        fixture.form->addControl("next", {10, 20, 30, 40});
        const QStringList expected =
            QStringList{"lock"} + written +
            QStringList{"next.Left=20", "next.Top=40", "next.Width=60", "next.Height=80", "unlock"};
        QCOMPARE(fixture.scaleTo(2000, 2000), expected);
    }

    void aFailedReadAtCaptureRecordsZero_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<int>("number");
        QTest::addColumn<double>("value");
        QTest::addColumn<QStringList>("written");
        // A value that could not be read is recorded as 0 and is still written in later passes: 0
        // × 2 = 0.
        QTest::newRow("no Width (438)")
            << "Width" << 438 << 0.0
            << QStringList{"c.Left=200", "c.Top=400", "c.Width=0", "c.Height=800"};
        // For reads the number makes no difference: 5, which would end the work on a control when
        // writing, costs a single value here.
        QTest::newRow("Left fails (5)")
            << "Left" << 5 << 0.0
            << QStringList{"c.Left=0", "c.Top=400", "c.Width=600", "c.Height=800"};
        // 3e9 is above 2147483647, the largest signed 32-bit value. It counts as a failed read and
        // records 0, although the read itself does not throw. The number 0 in this row tells the
        // test to change the value instead of scripting a failure.
        QTest::newRow("Height beyond 32 bits")
            << "" << 0 << 3e9
            << QStringList{"c.Left=200", "c.Top=400", "c.Width=600", "c.Height=0"};
    }
    void aFailedReadAtCaptureRecordsZero() {
        QFETCH(QString, property);
        QFETCH(int, number);
        QFETCH(double, value);
        QFETCH(QStringList, written);
        Fixture fixture;
        auto control = fixture.form->addControl("c", {100, 200, 300, 400});
        if (number != 0) {
            control->failingReads[property] = number;
        } else {
            control->values[QStringLiteral("Height")] = value;
        }
        QCOMPARE(fixture.scaleTo(2000, 2000),
                 QStringList{"lock"} + written + QStringList{"unlock"});
    }

    void linesScaleTheirEnds_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("written");
        // Client twice as wide, three times as high.
        QTest::newRow("untagged") << QString()
                                  << QStringList{"l.X1=200", "l.Y1=600", "l.X2=600", "l.Y2=1200"};
        // For a line, L and T stand for the first end, X1 and Y1.
        QTest::newRow("@lt") << "@lt" << QStringList{"l.X1=200", "l.Y1=600"};
        // Nothing on the line is written, yet the pass still locks and unlocks the form.
        QTest::newRow("@") << "@" << QStringList{};
        // W and H stand for the second end: X2 = 300 × 2 = 600 and Y2 = 400 × 3 = 1200.
        QTest::newRow("@wh") << "@wh" << QStringList{"l.X2=600", "l.Y2=1200"};
    }
    void linesScaleTheirEnds() {
        QFETCH(QString, tag);
        QFETCH(QStringList, written);
        Fixture fixture;
        fixture.form->addLine("l", {100, 200, 300, 400})->tag = tag;
        QCOMPARE(fixture.scaleTo(2000, 3000),
                 QStringList{"lock"} + written + QStringList{"unlock"});
    }

    void aFailedLineReadStopsTheCapture() {
        Fixture fixture;
        auto line = fixture.form->addLine("l", {100, 200, 300, 400});
        // Unlike an ordinary control, a line whose end cannot be read gives no zero: the capture
        // is abandoned. ResizeControls lets no exception out, so the test just carries on.
        line->failingReads[QStringLiteral("X2")] = 5;
        fixture.resizer->ResizeControls();
        // Not captured: the next pass, at another size, captures and moves nothing ...
        line->failingReads.clear();
        // Had the failed capture left a baseline of 1000, this width would double X1 and X2 and
        // the log would not be empty.
        fixture.form->scaleWidth = 2000;
        fixture.resizer->ResizeControls();
        QCOMPARE(fixture.log, QStringList{});
        // ... and that is the baseline the pass after it scales from.
        QCOMPARE(fixture.scaleTo(4000, 1000),
                 (QStringList{"lock", "l.X1=200", "l.Y1=200", "l.X2=600", "l.Y2=400", "unlock"}));
    }

    // A new capture that stops part-way, after an earlier one had completed,
    // leaves no baseline: the next call captures again and moves nothing, and
    // the pass after it scales from that capture.
    void aReInitialiseThatStopsPartWayCapturesAgain_data() {
        QTest::addColumn<bool>("unreachableControl");
        QTest::newRow("a control cannot be reached") << true;
        QTest::newRow("a line's end cannot be read") << false;
    }
    void aReInitialiseThatStopsPartWayCapturesAgain() {
        QFETCH(bool, unreachableControl);
        Fixture fixture;
        fixture.form->addControl("a", {100, 200, 300, 400});
        auto line = fixture.form->addLine("l", {10, 20, 30, 40});
        fixture.form->addControl("c", {1, 2, 3, 4});
        fixture.resizer->ResizeControls();

        // A width of its own for the capture that will fail, so that a baseline left over from it
        // would show in the numbers later.
        fixture.form->scaleWidth = 3000;
        if (unreachableControl) {
            // Index 1 is the line, between the controls a and c. Either failure thus strikes after
            // a has been read and before c is reached.
            fixture.form->unreachable.insert(1);
        } else {
            line->failingReads[QStringLiteral("Y2")] = 5;
        }
        fixture.resizer->ReInitialise();
        fixture.form->unreachable.clear();
        line->failingReads.clear();

        // A surviving baseline of 1000 would give a factor of 2 here, and one of 3000 would give
        // two thirds. The empty log rules out both.
        fixture.form->scaleWidth = 2000;
        fixture.resizer->ResizeControls();
        QCOMPARE(fixture.log, QStringList{});
        // Scales from 2000 × 1000 to 4000 × 3000, so by 2 and 3: a.Left is 100 × 2 = 200 and a.Top
        // is 200 × 3 = 600. Each control appears once, so nothing is kept from the abandoned
        // capture.
        QCOMPARE(fixture.scaleTo(4000, 3000),
                 (QStringList{"lock", "a.Left=200", "a.Top=600", "a.Width=600", "a.Height=1200",
                              "l.X1=20", "l.Y1=60", "l.X2=60", "l.Y2=120", "c.Left=2", "c.Top=6",
                              "c.Width=6", "c.Height=12", "unlock"}));
    }

    void sizeFormToScreenReportsAFailedCapture() {
        Fixture fixture;
        fixture.form->addLine("l", {100, 200, 300, 400})->failingReads[QStringLiteral("Y1")] = 5;
        // Here the failure reaches the caller, whereas ResizeControls keeps it to itself. The
        // empty log shows that the capture comes first: the form was neither moved nor sized.
        QVERIFY_THROWS_EXCEPTION(PropertyFailure, fixture.resizer->SizeFormToScreen(75));
        QCOMPARE(fixture.log, QStringList{});
    }

    void capturedValuesRoundToEven_data() {
        QTest::addColumn<double>("captureWidth");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("currentWidth");
        QTest::addColumn<double>("written");
        // The captured value is rounded, with halves going to the even neighbour: 2.5 becomes 2,
        // then 2 × 2000 / 1000 = 4. Rounding halves up would give 6.
        QTest::newRow("2.5 gives 2") << 1000.0 << 2.5 << 2000.0 << 4.0;
        QTest::newRow("3.5 gives 4") << 1000.0 << 3.5 << 2000.0 << 8.0;
        QTest::newRow("-2.5 gives -2") << 1000.0 << -2.5 << 2000.0 << -4.0;
        QTest::newRow("7.49 gives 7") << 1000.0 << 7.49 << 2000.0 << 14.0;
        // The client size is rounded in the same way at capture: 1000.5 becomes 1000, so the
        // factor is exactly 2.
        QTest::newRow("client 1000.5 gives 1000") << 1000.5 << 100.0 << 2000.0 << 200.0;
        QTest::newRow("client 1001.5 gives 1002")
            << 1001.5 << 100.0 << 2000.0 << 100 * (2000.0 / 1002);
        // Rounding applies to the capture and not to the result: 1000 × (1000 / 3000) is written
        // as 333.33 and so on, in full precision.
        QTest::newRow("written unrounded") << 3000.0 << 1000.0 << 1000.0 << 1000 * (1000.0 / 3000);
    }
    void capturedValuesRoundToEven() {
        QFETCH(double, captureWidth);
        QFETCH(double, left);
        QFETCH(double, currentWidth);
        QFETCH(double, written);
        Fixture fixture;
        // The tag limits the writes to Left, so the log has a single number between lock and
        // unlock.
        fixture.form->addControl("c", {left, 0, 0, 0})->tag = QStringLiteral("@L");
        fixture.form->scaleWidth = captureWidth;
        QCOMPARE(fixture.scaleTo(currentWidth, 1000),
                 (QStringList{"lock", QStringLiteral("c.Left=") + QString::number(written, 'g', 17),
                              "unlock"}));
    }

    void sizeFormToScreen_data() {
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<quint8>("percent");
        QTest::addColumn<QStringList>("written");
        // 75 % of the screen is 9000 × 6750. Centring gives Left = (12000 - 9000) / 2 = 1500 and
        // Top = (9000 - 6750) / 2 = 1125.
        QTest::newRow("75 on 12000 x 9000")
            << QSizeF(12000, 9000) << quint8(75)
            << QStringList{"Top=1125", "Left=1500", "Height=6750", "Width=9000"};
        // 6757.5 is floored; the half twip of Top is handed on.
        QTest::newRow("75 on 12000 x 9010")
            << QSizeF(12000, 9010) << quint8(75)
            << QStringList{"Top=1126.5", "Left=1500", "Height=6757", "Width=9000"};
        QTest::newRow("100") << QSizeF(12000, 9000) << quint8(100)
                             << QStringList{"Top=0", "Left=0", "Height=9000", "Width=12000"};
        // Percentages above 100 are not cut down. The form becomes larger than the screen and is
        // still centred, so Left is (12000 - 18000) / 2 = -3000.
        QTest::newRow("150") << QSizeF(12000, 9000) << quint8(150)
                             << QStringList{"Top=-2250", "Left=-3000", "Height=13500",
                                            "Width=18000"};
        // At 0 the form shrinks to a point in the middle of the screen.
        QTest::newRow("0") << QSizeF(12000, 9000) << quint8(0)
                           << QStringList{"Top=4500", "Left=6000", "Height=0", "Width=0"};
    }
    void sizeFormToScreen() {
        QFETCH(QSizeF, screen);
        QFETCH(quint8, percent);
        QFETCH(QStringList, written);
        Fixture fixture;
        // The control is needed because a form without controls is not locked. Its @ tag keeps it
        // from being written, so the pass shows up as lock and unlock alone.
        fixture.form->addControl("c", {100, 200, 300, 400})->tag = QStringLiteral("@");
        fixture.form->screenWidth = screen.width();
        fixture.form->screenHeight = screen.height();
        fixture.resizer->SizeFormToScreen(percent);
        // Top, Left, Height, Width, then one scaling pass.
        QCOMPARE(fixture.log, (written + QStringList{"lock", "unlock"}));
    }

    // Covers the capture, a later pass and the pass after sizing. With nothing to move, none of
    // them touches redrawing, while the form itself is still sized.
    void aFormWithoutControlsIsNeverLocked() {
        Fixture fixture;
        fixture.resizer->ResizeControls();
        fixture.resizer->ResizeControls();
        fixture.resizer->SizeFormToScreen(100);
        QCOMPARE(fixture.log, (QStringList{"Top=0", "Left=0", "Height=9000", "Width=12000"}));
    }

    void releasingTheResizerLetsGoOfControlsThenForm() {
        Fixture fixture;
        fixture.form->addControl("a", {});
        fixture.form->addControl("b", {});
        fixture.resizer->ResizeControls();
        // This and the next line drop the test's own references. The resizer then holds the last
        // ones, so the log entries come from its release: the controls in collection order, then
        // the form.
        fixture.form->controls.clear();
        fixture.form.reset();
        fixture.resizer.reset();
        QCOMPARE(fixture.log, (QStringList{"a released", "b released", "form released"}));
    }
};

PAGINORA_TEST_MAIN(TestClsResizeRules)
#include "tst_clsresizerules.moc"
