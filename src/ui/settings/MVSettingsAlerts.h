#pragma once

// The settings window's questions, reports and file panels, described as values so that a
// test can answer them. The real ones run application-modally to completion, never as sheets:
// a QMessageBox (warning style for errors and questions, information style for reports) and a
// QFileDialog. GUI thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVURL.h"

class QWidget;

struct MVSettingsAlert {
    enum class Style { Warning, Informational };
    Style style = Style::Warning;
    std::string message;
    std::string informativeText;
    // In order; the first is the default button.
    std::vector<std::string> buttons;
};

// The index of the button pressed, or -1 when the alert was dismissed otherwise.
using MVSettingsAlertRunner = std::function<int(const MVSettingsAlert&)>;

struct MVSettingsFilePanel {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::string title;
    std::string message;
    std::optional<MVURL> directory;
    std::string proposedName; // save panels
    std::string allowedExtension; // save panels; "" allows every name
};

// The chosen file, or none when the panel was cancelled.
using MVSettingsFilePanelRunner = std::function<std::optional<MVURL>(const MVSettingsFilePanel&)>;

int MVRunSettingsAlertModally(const MVSettingsAlert& alert, QWidget* parent);
std::optional<MVURL> MVRunSettingsFilePanelModally(const MVSettingsFilePanel& panel, QWidget* parent);
