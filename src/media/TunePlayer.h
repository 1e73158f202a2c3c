#pragma once

#include <QObject>
#include <QString>
#include <memory>

// The title screen's tune player, driven like a multimedia control: set
// FileName, then send the commands "open", "play", "pause" and "close".
// Every command returns at once; the tune plays in the background, once.
// Any failure (missing file, missing soundfont, no audio device) is silent.
class TunePlayer : public QObject {
    Q_OBJECT

public:
    explicit TunePlayer(QObject* parent = nullptr);
    ~TunePlayer() override;

    QString FileName() const { return fileName_; }
    void setFileName(const QString& fileName) { fileName_ = fileName; }

    // Carries out an MCI-style command: "open", "play", "pause" or "close".
    // Unknown commands are ignored.
    void setCommand(const QString& command);

    bool isOpen() const;
    bool isPlaying() const;
    // Position of the tune in milliseconds (0 when nothing is open).
    qint64 positionMs() const;

private:
    class Engine;
    QString fileName_;
    std::unique_ptr<Engine> engine_;
};
