// Every message box and modal question of the hall goes through here, so a
// test can answer them and an automated run never waits on a dialog.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Answers in place of the player: gets the text and the buttons offered,
// returns the QMessageBox::StandardButton pressed.
using MessageBoxAnswerer = std::function<int(const QString &text, QMessageBox::StandardButtons buttons)>;

// Shows a modal message box titled "Kelmo游戏大厅" and returns the
// QMessageBox::StandardButton pressed (Escape or closing gives the escape
// button Qt picks among `buttons`). With an answerer set, nothing is shown
// and the answerer's value is returned. Window thread only.
int KelmoMessageBox(QWidget *parent, const QString &text,
                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                    QMessageBox::Icon icon = QMessageBox::NoIcon,
                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Installs the answerer (an empty one shows real boxes again); returns the
// one it replaces, so a test can put it back.
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
