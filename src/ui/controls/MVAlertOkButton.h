#pragma once

// The one button of a plain notice ("OK") reads in the interface language: Qt's own text for it
// is English unless Qt's translations are loaded, and they would follow the system's language
// rather than the program's.

class QMessageBox;

// Gives the box's OK button, when it has one, the text of the current interface language.
void MVLocalizeAlertOkButton(QMessageBox& box);
