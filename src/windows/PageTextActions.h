#pragma once

#include <QObject>
#include <QString>

class PageBox;
class PageBoxText;
class PageTexts;
class QAction;
class QScrollBar;
class QTextToSpeech;
class QWidget;
class ReaderSession;

// The reader's page text, the session's: given to assistive technologies through the picture
// box, copied by Ctrl+C, read aloud by L from the band shown to the page's end
// and on through the next pages, turned by the page bar as a user turns them,
// until L or Esc. The text is asked for only when an assistive technology
// reads it or the user copies or listens. Nothing starts while a download is
// awaited.
class PageTextActions : public QObject {
    Q_OBJECT

public:
    PageTextActions(QWidget* window, PageBox* box, QScrollBar* pageBar, ReaderSession& session);
    ~PageTextActions() override;

    // The reader has shown a page or moved the band.
    void pageShown();

    bool isReading() const { return reading_ != Reading::Not; }
    QAction* copyAction() const { return copy_; }
    QAction* listenAction() const { return listen_; }
    QAction* stopAction() const { return stop_; }

signals:
    // What was given to the speech engine, as given.
    void spoken(const QString& text);

private:
    enum class Reading { Not, AwaitingText, Speaking, Turning };

    void copyText();
    void putOnClipboard(const QString& text);
    void toggleListening();
    void stopListening();
    bool speechIsUsable();
    void readFromBand();
    void textReady(const QString& path, const QString& text);
    void speak(const QString& text);
    void speechStateChanged();
    void turnPage();
    void setReading(Reading reading);
    // Esc also stops the reading while a download is awaited, when the
    // busy state takes every other key.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void busyBegan();
    void busyEnded();

    QWidget* window_;
    QScrollBar* pageBar_;
    ReaderSession& session_;
    PageBoxText* boxText_;
    PageTexts* texts_;
    QTextToSpeech* speech_ = nullptr;
    QAction* copy_;
    QAction* listen_;
    QAction* stop_;
    QString shownPath_;
    QString copyPath_;
    QString readPath_;
    Reading reading_ = Reading::Not;
    bool fromTop_ = false;
};
