#include "media/CapturedOutput.h"
#include "media/ManualAudio.h"
#include "media/TunePlayer.h"
#include "platform/SoundFont.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <QFile>

namespace {

const QString kTune = QStringLiteral("Internet.mid");
// Root mean square below which the synthesizer's output is silence.
constexpr double kSilence = 1e-4;

void openAndPlay(TunePlayer& player, const QString& fileName) {
    player.setFileName(fileName);
    player.setCommand(QStringLiteral("open"));
    player.setCommand(QStringLiteral("play"));
}

// Within a few ticks of the MIDI clock (0.9 ms each) and one rendered block.
void verifyNear(qint64 actual, qint64 expected) {
    QVERIFY2(qAbs(actual - expected) <= 25,
             qPrintable(QStringLiteral("%1 ms, expected about %2 ms").arg(actual).arg(expected)));
}

}  // namespace

class TestTunePlayer : public QObject {
    Q_OBJECT

private slots:
    // "play" is sent while the soundfont still loads: it takes effect once it
    // is ready, and the tune then advances as the samples are pulled.
    void playPauseAndResume() {
        ManualAudio audio;
        TunePlayer player;
        openAndPlay(player, kTune);
        QVERIFY(player.isOpen());
        QVERIFY(player.isPlaying());
        QTRY_COMPARE(audio.starts(), 1);

        QVERIFY(audio.pull(1000));
        verifyNear(player.positionMs(), 1000);

        player.setCommand(QStringLiteral("pause"));
        QVERIFY(!player.isPlaying());
        const qint64 paused = player.positionMs();
        QVERIFY(audio.pull(1000));  // the last notes die away
        QCOMPARE(player.positionMs(), paused);
        QVERIFY(*audio.pull(500) < kSilence);

        player.setCommand(QStringLiteral("play"));
        QVERIFY(player.isPlaying());
        QVERIFY(*audio.pull(500) > kSilence);
        verifyNear(player.positionMs(), paused + 500);
    }

    void closeStopsAndReleases() {
        ManualAudio audio;
        TunePlayer player;
        openAndPlay(player, kTune);
        QTRY_COMPARE(audio.starts(), 1);
        QVERIFY(audio.pull(300));

        player.setCommand(QStringLiteral("close"));
        QVERIFY(!player.isOpen());
        QVERIFY(!player.isPlaying());
        QCOMPARE(player.positionMs(), 0);
        QTRY_COMPARE(audio.stops(), 1);
        QVERIFY(!audio.pull(100));

        // Without "open" nothing plays again.
        player.setCommand(QStringLiteral("play"));
        QVERIFY(!player.isPlaying());
        QCOMPARE(audio.starts(), 1);
    }

    void reopenStartsFromTheBeginning() {
        ManualAudio audio;
        TunePlayer player;
        openAndPlay(player, kTune);
        QTRY_COMPARE(audio.starts(), 1);
        QVERIFY(audio.pull(2000));
        player.setCommand(QStringLiteral("close"));
        QTRY_COMPARE(audio.stops(), 1);

        openAndPlay(player, kTune);
        QTRY_COMPARE(audio.starts(), 2);
        QVERIFY(audio.pull(300));
        verifyNear(player.positionMs(), 300);
    }

    // The committed tune, through the synthesizer: it is heard, it lasts 30 to
    // 60 seconds, it plays once and a later "play" does not start it again.
    void theTuneSoundsAndPlaysOnce() {
        ManualAudio audio;
        TunePlayer player;
        openAndPlay(player, kTune);
        QTRY_COMPARE(audio.starts(), 1);
        for (int second = 0; second < 120 && player.isPlaying(); ++second) {
            QVERIFY(audio.pull(1000));
        }
        QVERIFY(!player.isPlaying());
        const qint64 length = player.positionMs();
        QVERIFY2(length >= 30000 && length <= 60000, qPrintable(QString::number(length)));
        QVERIFY2(audio.rms() > 0.02, qPrintable(QString::number(audio.rms())));

        player.setCommand(QStringLiteral("play"));
        QVERIFY(audio.pull(1000));
        QVERIFY(!player.isPlaying());
        QCOMPARE(player.positionMs(), length);
    }

    void failuresAreSilent_data() {
        QTest::addColumn<QString>("tune");
        QTest::addColumn<QString>("soundFont");
        const QString soundFont = SoundFont::generalMidiPath();
        QTest::newRow("missing tune") << "absent.mid" << soundFont;
        QTest::newRow("not a MIDI file") << "text.mid" << soundFont;
        QTest::newRow("MIDI header, broken tracks") << "broken.mid" << soundFont;
        QTest::newRow("missing soundfont") << kTune << "absent.sf2";
        QTest::newRow("not a soundfont") << kTune << "text.sf2";
        QTest::newRow("broken soundfont") << kTune << "broken.sf2";
        QTest::newRow("truncated soundfont") << kTune << "truncated.sf2";
    }

    void failuresAreSilent() {
        QFETCH(QString, tune);
        QFETCH(QString, soundFont);
        QVERIFY(TestFiles::write(QStringLiteral("text.mid"), "la la la\n"));
        QVERIFY(TestFiles::write(
            QStringLiteral("broken.mid"),
            QByteArray::fromHex("4d546864000000060001000101e0") + "MTrk\xff\xff\xff\xff junk"));
        QVERIFY(TestFiles::write(QStringLiteral("text.sf2"), "not a soundfont"));
        QVERIFY(TestFiles::write(QStringLiteral("broken.sf2"),
                                 QByteArray::fromHex("5249464610000000") + "sfbkLIST junk"));
        QFile timGM6mb(SoundFont::generalMidiPath());
        QVERIFY(timGM6mb.open(QIODevice::ReadOnly));
        QVERIFY(TestFiles::write(QStringLiteral("truncated.sf2"), timGM6mb.read(300000)));
        ManualAudio audio;
        TunePlayer player;
        player.setSoundFontPath(soundFont);

        CapturedOutput output;
        QVERIFY(output.isCapturing());
        openAndPlay(player, tune);
        // Pulling (when a sink runs) lets the player find out that nothing loads.
        const auto settled = [&] {
            audio.pull(100);
            return !player.isPlaying();
        };
        QTRY_VERIFY(settled());
        player.setCommand(QStringLiteral("pause"));
        player.setCommand(QStringLiteral("play"));
        audio.pull(100);
        player.setCommand(QStringLiteral("close"));
        QTRY_COMPARE(audio.stops(), audio.starts());
        const QByteArray printed = output.text();

        QCOMPARE(printed, QByteArray());
        QVERIFY2(audio.rms() < kSilence, qPrintable(QString::number(audio.rms())));
        QCOMPARE(player.positionMs(), 0);
    }

    // The real output: this machine has no sound device, so the tune goes on
    // in silence; whatever the drivers find, nothing is printed.
    void theSoundDeviceIsTriedQuietly() {
        TunePlayer player;
        CapturedOutput output;
        QVERIFY(output.isCapturing());
        openAndPlay(player, kTune);
        QTRY_VERIFY(player.positionMs() > 0);
        player.setCommand(QStringLiteral("pause"));
        player.setCommand(QStringLiteral("close"));
        QCOMPARE(output.text(), QByteArray());
    }
};

PAGINORA_TEST_MAIN(TestTunePlayer)
#include "tst_tuneplayer.moc"
