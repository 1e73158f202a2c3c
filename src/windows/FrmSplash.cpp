#include "windows/FrmSplash.h"

#include "app/AppState.h"
#include "app/WindowFlow.h"
#include "forms/FormWidget.h"
#include "media/TunePlayer.h"

#include <QKeyEvent>
#include <QLabel>

FrmSplash::FrmSplash() : Form(QStringLiteral("frmSplash"), QSizeF(8790, 5415)) {}

QLabel* FrmSplash::label(int index) {
    load();
    return labels_.value(index);
}

TunePlayer* FrmSplash::MMControl1() {
    load();
    return player_;
}

void FrmSplash::createControls(FormWidget* window) {
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    labels_.clear();
    for (int index : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11}) {
        labels_.insert(index, addControl(new QLabel(window), QStringLiteral("label(%1)").arg(index)));
    }
    player_ = addControl(new TunePlayer(window), QStringLiteral("MMControl1"));
}

void FrmSplash::Form_Load() {
    player_->setFileName(QStringLiteral("Internet.mid"));
    player_->setCommand(QStringLiteral("open"));
    player_->setCommand(QStringLiteral("play"));
    InitAppTexts();
    InitAppState();
    const AppState& s = appState();
    labels_[3]->setText(s.BookTitle);
    if (s.BookTitle.isEmpty()) {
        labels_[3]->setText(QStringLiteral("Paginora"));
        labels_[4]->setText(QStringLiteral("per la lettura dei libri di Morvani"));
    } else {
        if (labels_[3]->text().size() > 16) {
            labels_[3]->setText(labels_[3]->text().left(16) + QStringLiteral("..."));
        }
        labels_[4]->setText(s.Subtitle);
    }
    labels_[5]->setText(QStringLiteral("EDIZIONE PROFESSIONALE - VERSIONE ") + s.VersionText);
}

void FrmSplash::Form_Click() {
    player_->setCommand(QStringLiteral("pause"));
    ShowReader();
}

void FrmSplash::Form_KeyPress() {
    player_->setCommand(QStringLiteral("close"));
    unload();
}

bool FrmSplash::previewKeyPress(QKeyEvent* event) {
    if (event->text().isEmpty()) {
        return false;
    }
    Form_KeyPress();
    return true;
}

FrmSplash& frmSplash() {
    static auto* window = new FrmSplash;
    return *window;
}
