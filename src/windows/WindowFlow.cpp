/*
 * Moves the user between windows by showing and unloading the single instances that their accessor
 * functions return.
 */
#include "windows/WindowFlow.h"

#include "media/TunePlayer.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"

#include <QLabel>

void ShowReader() {
    dati().show();
}

void UnloadAllWindows() {
    menu().unload();
    dati().unload();
}

void ReturnToTitle() {
    menu().unload();
    dati().unload();
    // Touching the control loads an unloaded title screen, whose Form_Load opens the tune before
    // this command.
    frmSplash().MMControl1()->setCommand(QStringLiteral("play"));
    frmSplash().show();
    frmSplash().label(2)->setText(QStringLiteral("       elaborazione eseguita per"));
}
