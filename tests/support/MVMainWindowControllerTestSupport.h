#pragma once

// Main window controllers for tests that run without the application delegate: each gets an
// application core of its own, made from the controller's options (store, player, save
// scheduler); the controller starts it and, going first, stops it. Header only: the support
// library links no application code.

#include <memory>
#include <utility>

#include "app/MVApplicationCore.h"
#include "app/MVMainWindowController.h"

inline std::shared_ptr<MVApplicationCore> MVMakeApplicationCore(const MVMainWindowControllerOptions& options = {})
{
    return std::make_shared<MVApplicationCore>(options.coreOptions());
}

template <typename Controller = MVMainWindowController>
std::unique_ptr<Controller> MVMakeMainWindowController(MVMainWindowControllerOptions options = {})
{
    auto core = MVMakeApplicationCore(options);
    return std::make_unique<Controller>(std::move(core), std::move(options));
}
