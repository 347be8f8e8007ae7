#pragma once

// Counts how many times the interface thread enters the window controller's code from outside it,
// so a test can hold each user action to a known number of trips through the controller. Only
// builds with tests compile the controller's files with -finstrument-functions; elsewhere the
// counter is never built. Calls the controller makes into itself are not counted again; a lambda
// its wiring connected counts when a signal from outside runs it.

#include <string>
#include <vector>

class MVControllerCallCounter final {
public:
    // Counts on the calling thread from now until destruction. One counter at a time.
    MVControllerCallCounter();
    ~MVControllerCallCounter();
    MVControllerCallCounter(const MVControllerCallCounter&) = delete;
    MVControllerCallCounter& operator=(const MVControllerCallCounter&) = delete;

    int calls() const;
    // The demangled names of the functions entered, in order.
    std::vector<std::string> names() const;
    // One name per line, for a test's failure message.
    std::string listing() const;
};
