#pragma once

// The control panel's three inline editors (elapsed time, volume in percent, volume in dB):
// their display, field, cell and activation views, which the panel builder fills (null until
// then; every operation does nothing with a null view), and the click-outside monitors.
// GUI thread only.

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/controls/MVInlineEditableTextField.h"

struct MVMainWindowInlineEditorViews {
    // The elapsed time as shown while its editor is closed.
    QPointer<QLabel> currentTimeLabel;
    QPointer<MVInlineEditableTextField> currentTimeEditorField;
    QPointer<QWidget> currentTimeValueContainer;
    QPointer<QWidget> currentTimeActivationView;

    QPointer<QLabel> volumePercentageLabel;
    QPointer<MVInlineEditableTextField> volumePercentageEditorField;
    QPointer<QWidget> volumePercentageValueContainer;
    QPointer<QWidget> volumePercentageActivationView;

    // The dB cell swaps its display (holding volumeDecibelLabel) with its edit container.
    QPointer<QLabel> volumeDecibelLabel;
    QPointer<QWidget> volumeDecibelDisplayContainer;
    QPointer<QWidget> volumeDecibelEditContainer;
    QPointer<MVInlineEditableTextField> volumeDecibelEditorField;
    QPointer<QWidget> volumeDecibelValueContainer;
    QPointer<QWidget> volumeDecibelActivationView;

    // Application event filters, each installed while its editor is open.
    std::unique_ptr<QObject> currentTimeInlineEditorEventMonitor;
    std::unique_ptr<QObject> volumeInlineEditorEventMonitor;
};
