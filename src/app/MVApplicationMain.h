#pragma once

// The desktop program: display check, the one instance per user, the application object, the
// main queue on Qt's event loop, the delegate's launch, and the termination requests from the
// window, signals and the session. Returns the process exit code.

int MVApplicationMain(int argc, char** argv);
