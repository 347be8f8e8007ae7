/*
 * Builds the platform's cancellation error and renders errors as diagnostic text.
 */
#include "platform/MVError.h"

const std::string MVPOSIXErrorDomain = "NSPOSIXErrorDomain";
const std::string MVCocoaErrorDomain = "NSCocoaErrorDomain";

MVError MVError::userCancelled()
{
    return MVError(MVCocoaErrorDomain, MVUserCancelledErrorCode, "The operation was cancelled.");
}

std::string MVError::debugDescription() const
{
    std::string text = domain + " " + std::to_string(code) + ": " + localizedDescription;
    if (underlying) {
        // Recursion nests each wrapped error in its own parentheses: "A 1: x (B 2: y)".
        text += " (" + underlying->debugDescription() + ")";
    }
    return text;
}
